/*
 * Tests the fake audio session. Scripted route changes and interruptions alter its state at once
 * but reach listeners only when the manual queue is drained, in script order. Scripted failures
 * reject one call, or every call until cleared, and leave its settings as they were. Picking a
 * preferred input rewrites the current route. Notices still queued after the session is destroyed
 * run without effect. A Recorder connects to both signals and keeps what arrives, in order.
 */
#include "platform/audio/fake_audio_session.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform::audio;
using Call = FakeAudioSession::Call;

namespace {

// Builds a one-channel built-in microphone port; only the uid and name vary, and those are what
// selecting a preferred input matches and reports.
AudioPort input(const char* uid, const char* name)
{
    AudioPort p;
    p.type = PortType::BuiltInMic;
    p.uid = QString::fromUtf8(uid);
    p.name = QString::fromUtf8(name);
    p.channels = 1;
    return p;
}

struct Recorder
{
    std::vector<RouteChangeReason> routes;
    std::vector<InterruptionType> interruptions;

    // The lambdas capture this with no context object, so the Recorder has to live as long as any
    // queued delivery; each test keeps it in the session's scope.
    void attach(FakeAudioSession& session)
    {
        QObject::connect(&session, &AudioSession::routeChanged,
                         [this](RouteChangeReason r) { routes.push_back(r); });
        QObject::connect(&session, &AudioSession::interruption,
                         [this](InterruptionType t) { interruptions.push_back(t); });
    }
};

} // namespace

TEST(FakeAudioSession, NoticesArriveLaterInScriptOrder)
{
    platform::ManualQueue queue;
    FakeAudioSession session(queue);
    Recorder seen;
    seen.attach(session);

    AudioRoute headphones;
    headphones.outputs = {
        AudioPort{PortType::Headphones, QStringLiteral("Headphones"), QStringLiteral("hp"), 2, {}, {}}};
    session.changeRoute(headphones, RouteChangeReason::NewDeviceAvailable);
    session.beginInterruption();
    session.endInterruption();
    session.changeRoute(AudioRoute{}, RouteChangeReason::OldDeviceUnavailable);

    EXPECT_TRUE(seen.routes.empty());                    // nothing is delivered inside the scripting call
    EXPECT_TRUE(session.currentRoute().outputs.empty()); // the route itself changes at once
    // Each of the four scripted calls queued one notice, and draining runs all four.
    EXPECT_EQ(queue.drain(), 4);
    EXPECT_EQ(seen.routes,
              (std::vector{RouteChangeReason::NewDeviceAvailable, RouteChangeReason::OldDeviceUnavailable}));
    EXPECT_EQ(seen.interruptions, (std::vector{InterruptionType::Began, InterruptionType::Ended}));
}

TEST(FakeAudioSession, ScriptedFailuresLeaveTheSettingsAlone)
{
    platform::ManualQueue queue;
    FakeAudioSession session(queue);
    QString error;
    const unsigned options = MixWithOthers | AllowBluetooth | DefaultToSpeaker | AllowBluetoothA2DP;
    // 45 is the combination the four flags give; the assert stops the test if their bit values
    // change.
    ASSERT_EQ(options, 45u);
    ASSERT_TRUE(session.setCategory(SessionCategory::PlayAndRecord, SessionMode::Default, options, error));

    session.failNext(Call::SetMode, QStringLiteral("busy"));
    EXPECT_FALSE(session.setMode(SessionMode::VideoRecording, error));
    EXPECT_EQ(error, QStringLiteral("busy"));
    EXPECT_EQ(session.mode(), SessionMode::Default);
    EXPECT_TRUE(session.setMode(SessionMode::VideoRecording, error)); // failNext fails once
    EXPECT_EQ(session.mode(), SessionMode::VideoRecording);

    session.failAlways(Call::SetActive, QStringLiteral("no hardware"));
    EXPECT_FALSE(session.setActive(true, error));
    EXPECT_FALSE(session.setActive(true, error));
    EXPECT_FALSE(session.isActive());
    // An empty message clears the standing failure, and the count below includes the two rejected
    // calls.
    session.failAlways(Call::SetActive, QString());
    EXPECT_TRUE(session.setActive(true, error));
    EXPECT_TRUE(session.isActive());
    EXPECT_EQ(session.callCount(Call::SetActive), 3);

    EXPECT_EQ(session.category(), SessionCategory::PlayAndRecord);
    EXPECT_EQ(session.categoryOptions(), options);
}

TEST(FakeAudioSession, PreferredInputChangesTheRoute)
{
    platform::ManualQueue queue;
    FakeAudioSession session(queue);
    Recorder seen;
    seen.attach(session);
    EXPECT_TRUE(session.availableInputs().empty());
    EXPECT_FALSE(session.preferredInput().has_value());

    session.setAvailableInputs({input("builtin", "Built-in Microphone"), input("usb", "USB Mic")});
    QString error;
    // An uid not among the available inputs is refused with a non-empty error.
    EXPECT_FALSE(session.setPreferredInput(QStringLiteral("gone"), QString(), error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(session.setPreferredInput(QStringLiteral("usb"), QString(), error));
    ASSERT_TRUE(session.preferredInput().has_value());
    EXPECT_EQ(session.preferredInput()->name, QStringLiteral("USB Mic"));
    ASSERT_EQ(session.currentRoute().inputs.size(), 1u);
    EXPECT_EQ(session.currentRoute().inputs[0].uid, QStringLiteral("usb"));
    queue.drain();
    // Exactly one Override notice arrives, so setting the available inputs queued no notice of its
    // own.
    EXPECT_EQ(seen.routes, std::vector{RouteChangeReason::Override});
}

TEST(FakeAudioSession, NoticeAfterTheSessionIsGoneIsDropped)
{
    platform::ManualQueue queue;
    {
        FakeAudioSession session(queue);
        session.postRouteChange(RouteChangeReason::Unknown);
        session.beginInterruption();
    }
    // Both notices outlive the session in the queue; draining still runs them, and they must not
    // reach the destroyed session.
    EXPECT_EQ(queue.drain(), 2); // runs, and touches nothing
}
