#pragma once

#include <QString>
#include <QStringList>

#include <functional>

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

// GIO's default application for the URI scheme (g_app_info_*), with QDesktopServices as the fallback.
class SystemUrlOpener final : public UrlOpener
{
public:
    bool canOpen(const QString& url) const override;
    void open(const QString& url, std::function<void(bool)> completion) override;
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
