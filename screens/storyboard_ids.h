#pragma once

#include <QString>

// Names under which the app's screens are registered with the storyboard registry (platform/ui/storyboard.h).
// Screens open one another by these names only; app/ registers the builders.
namespace Aurivander::StoryboardIds {

// The storyboard the program starts with: the launch screen, which moves on to the main storyboard.
inline const QString kLaunchStoryboard = QStringLiteral("LaunchScreen");
inline const QString kLaunchScreen = QStringLiteral("LaunchViewController");

// The main storyboard: the listening screen first, then what it leads to.
inline const QString kMainStoryboard = QStringLiteral("Main");
inline const QString kSpyScreen = QStringLiteral("SpyViewController");
inline const QString kListScreen = QStringLiteral("ListViewController");
inline const QString kPlayerScreen = QStringLiteral("PlayerViewController");
inline const QString kNoHeadphonesScreen = QStringLiteral("NoHeadphonesViewController");
inline const QString kNoMicrophoneScreen = QStringLiteral("NoMicViewController");
inline const QString kNoAudioServerScreen = QStringLiteral("NoAudioServerViewController");

// Segue identifiers.
inline const QString kToMainStoryboardSegue = QStringLiteral("toMainStoryboard");
inline const QString kNoHeadphonesSegue = QStringLiteral("noHeadphones");
inline const QString kNoMicrophoneSegue = QStringLiteral("noMicrophone");
inline const QString kListSegue = QStringLiteral("listSegue");
inline const QString kPlayerSegue = QStringLiteral("playerSegue");

// Screens of the base package the app opens by name: the side menu, the sibling-app promotion (its builder
// gives no screen when the promotion is not due) and the transcription screen. The transcription screen takes
// its inputs as Qt properties: "appId", "ovBackendKey", "transcriptionURL" (QUrl), "buttonColor",
// "buttonTextColor" (QColor).
inline const QString kMenuStoryboard = QStringLiteral("OVMenu");
inline const QString kMenuScreen = QStringLiteral("OVMenuViewController");
inline const QString kAdvertisementStoryboard = QStringLiteral("OVAdvertisement");
inline const QString kAdvertisementScreen = QStringLiteral("OskiraAdvertisement");
inline const QString kTranscriptionStoryboard = QStringLiteral("OVPublished");
inline const QString kTranscriptionScreen = QStringLiteral("TranscriptionVC");

} // namespace Aurivander::StoryboardIds
