#pragma once

#include <QString>

namespace testing_support {

// Absolute paths of this checkout and its build folder. They are held in one small source that CMake writes
// into each build folder (tests/support/CMakeLists.txt), not in compile definitions: every other object of the
// tests then compiles to the same bytes in any folder, so a compiler cache shared by clones hits.
QString testDataDir();        // tests/data of the checkout
QString screenshotDir();      // where rendered screens go for a person to look at
QString audioServersScript(); // tests/support/audio_servers/audio_servers.sh
QString appProgram();         // the built app
QString listenOfflineProgram();
QString defaultsWriterProgram();
QString settingsAtEndProgram();
QString singleInstancePeerProgram();
QString answerMemoryProbeProgram();

} // namespace testing_support
