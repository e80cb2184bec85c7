/*
 * Checks the route rules: isHeadphonePort decides by port type first, then by words in the port's
 * name with case ignored, while headphonesConnected and isBluetoothConnected look only at a
 * route's outputs, where a Bluetooth output counts as headphones though its name alone would not.
 */
#include "platform/audio/audio_session.h"

#include <gtest/gtest.h>

using namespace platform::audio;

namespace {

// Sets only the type and the name, the two things each case here varies.
AudioPort port(PortType type, const char* name)
{
    AudioPort p;
    p.type = type;
    p.name = QString::fromUtf8(name);
    return p;
}

} // namespace

TEST(RouteRules, HeadphonePortByTypeThenName)
{
    struct Case
    {
        PortType type;
        const char* name;
        bool headphones;
    };
    const Case cases[] = {
        {PortType::Headphones, "Line", true}, // the type decides first
        {PortType::Other, "Headphones", true},
        {PortType::Other, "Left airpod", true},
        {PortType::Other, "aIrPoD", true},
        {PortType::BuiltInSpeaker, "HEADSET", true},
        {PortType::BuiltInReceiver, "Earpiece", true},
        {PortType::Other, "Gear box", true}, // "ear" anywhere in the name
        {PortType::BuiltInSpeaker, "Speaker", false},
        {PortType::BuiltInReceiver, "Receiver", false},
        {PortType::BluetoothA2DP, "JBL Flip", false}, // Bluetooth counts only through the route rule
        {PortType::Other, "", false},
    };
    // A failing case prints its name, which tells the rows apart.
    for (const Case& c : cases)
        EXPECT_EQ(isHeadphonePort(port(c.type, c.name)), c.headphones) << c.name;
}

TEST(RouteRules, BluetoothOutputsCountAsHeadphones)
{
    AudioRoute speaker;
    speaker.outputs = {port(PortType::BuiltInSpeaker, "Speaker")};
    EXPECT_FALSE(headphonesConnected(speaker));
    EXPECT_FALSE(isBluetoothConnected(speaker));

    // One Bluetooth output beside a built-in speaker is enough for both rules, for either
    // Bluetooth type.
    for (PortType bt : {PortType::BluetoothA2DP, PortType::BluetoothHFP}) {
        AudioRoute route;
        route.outputs = {port(PortType::BuiltInSpeaker, "Speaker"), port(bt, "JBL Flip")};
        EXPECT_TRUE(isBluetoothConnected(route));
        EXPECT_TRUE(headphonesConnected(route));
    }

    AudioRoute btInputOnly; // a Bluetooth microphone is not an output
    btInputOnly.inputs = {port(PortType::BluetoothHFP, "Car kit")};
    btInputOnly.outputs = {port(PortType::BuiltInSpeaker, "Speaker")};
    EXPECT_FALSE(headphonesConnected(btInputOnly));

    // An empty route has no outputs, so no headphones.
    EXPECT_FALSE(headphonesConnected(AudioRoute{}));
}
