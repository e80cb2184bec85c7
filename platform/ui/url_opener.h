#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace platform::ui {

// Opens URLs in other applications. URLs are passed as raw text so that a host keeps its case
// ("Polivant://addFromPaste?…" reaches the handler as written). Main thread only.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // Whether some application is registered for the URL's scheme.
    virtual bool canOpen(const QString& url) const = 0;
    // Opens the URL; completion (may be empty) gets whether it opened, on a later turn of the main queue.
    virtual void open(const QString& url, std::function<void(bool)> completion = {}) = 0;

    // The scheme of url text (before the first ':'), lower-cased; empty when there is none.
    static QString schemeOf(const QString& url);
};

// GIO's default application for the URI scheme (g_app_info_*), with QDesktopServices as the fallback. GIO
// reads the desktop's application lists under the user's config and data folders (again whenever they
// change), so that reading happens on the file worker: open() looks the handler up and launches it there, and
// canOpen() answers from what the worker last found for the scheme, and has it look again for the next ask.
class SystemUrlOpener final : public UrlOpener
{
public:
    // Has the worker look up the schemes the app asks first (the web and mail).
    SystemUrlOpener();
    // A scheme never asked before is looked up at once (GIO has its lists in memory by then, unless they
    // changed meanwhile).
    bool canOpen(const QString& url) const override;
    void open(const QString& url, std::function<void(bool)> completion) override;

private:
    struct Known;
    // any thread: looks scheme up with GIO and keeps the answer.
    static bool lookUp(Known& known, const QString& scheme);
    void lookUpLater(const QString& scheme) const;

    std::shared_ptr<Known> known_;
};

// Records what was asked; opens the schemes it was told to.
class FakeUrlOpener final : public UrlOpener
{
public:
    void setOpenableSchemes(const QStringList& schemes) { schemes_ = schemes; }
    bool canOpen(const QString& url) const override;
    // Records url; the completion runs at once with canOpen(url).
    void open(const QString& url, std::function<void(bool)> completion) override;
    const QStringList& opened() const { return opened_; }
    const QStringList& asked() const { return asked_; }

private:
    QStringList schemes_;
    QStringList opened_;
    mutable QStringList asked_;
};

} // namespace platform::ui
