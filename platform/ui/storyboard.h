#pragma once

#include <QString>

#include <functional>

namespace platform::ui {

class Screen;

// The storyboard registry: screens registered under (storyboard name, identifier) by the folders that define
// them, made on request. Main thread only.
class Storyboard
{
public:
    using Factory = std::function<Screen*()>;

    // Registers a screen; initial marks the storyboard's first screen. A later registration replaces one.
    static void registerScreen(const QString& storyboard, const QString& identifier, Factory factory,
                               bool initial = false);
    static bool contains(const QString& storyboard, const QString& identifier);
    // A new screen (the caller owns it); null when nothing is registered under the names.
    static Screen* instantiate(const QString& storyboard, const QString& identifier);
    static Screen* instantiateInitial(const QString& storyboard);
    // One screen per (storyboard, identifier), made on first use and kept until the application ends.
    static Screen* shared(const QString& storyboard, const QString& identifier);
    // Forgets every registration and deletes the shared screens (tests).
    static void reset();
};

} // namespace platform::ui
