#pragma once

#include <QString>

#include <optional>

// The outside services the app configures once at launch: crash reporting with push messaging, and the
// onboarding service. The desktop build has neither backend, so their stand-ins do nothing visible.
namespace platform::services {

// Crash reporting and push messaging, one platform.
class MessagingPlatform
{
public:
    virtual ~MessagingPlatform() = default;
    virtual void configure() = 0;
    virtual void registerForRemoteNotifications() = 0;
};

// The onboarding service: activated with an API key; activation can fail.
class Onboarding
{
public:
    virtual ~Onboarding() = default;
    // The error's description when activation failed. The key is never part of it.
    virtual std::optional<QString> activate(const QString& apiKey) = 0;
};

// Does nothing: there is no crash-reporting or push backend on the desktop.
class StandInMessagingPlatform final : public MessagingPlatform
{
public:
    void configure() override {}
    void registerForRemoteNotifications() override {}
};

// Accepts any non-empty key and shows nothing; an empty key fails as the real service would.
class StandInOnboarding final : public Onboarding
{
public:
    std::optional<QString> activate(const QString& apiKey) override
    {
        if (apiKey.isEmpty())
            return QStringLiteral("The onboarding service needs an API key, and none is set.");
        return std::nullopt;
    }
};

} // namespace platform::services
