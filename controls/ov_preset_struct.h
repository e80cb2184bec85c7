#pragma once

#include "controls/ov_preset.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace OVBasePackage {

class OVPresetStruct;
using OVPresetPtr = std::shared_ptr<OVPresetStruct>;

// A named equaliser preset and the file it lives in: "presets/<UUID>.preset" in the documents folder, a
// pretty-printed JSON object {"name": …, "presets": [band objects]}. Instances are shared: a preset read into
// a list, renamed and saved is the object the list shows. Main thread, but for allPresets(), which a list of
// thousands may read on a worker.
class OVPresetStruct
{
public:
    OVPresetStruct() = default;
    virtual ~OVPresetStruct() = default;

    // The largest preset file read; a real one takes a kilobyte.
    static constexpr qint64 kMaxFileBytes = 1 << 20;

    // Reads the preset file at path. Always gives a preset whose fileUrl is path; a file that cannot be read
    // (said on the console: not a regular file, larger than kMaxFileBytes, ...), is not JSON or has no object
    // at the top level gives an empty name and no bands. A "name" that is not a string, or "presets" that is
    // not an array of objects, leaves that field empty. Each of those, and a number beyond what a double
    // holds, is said in unreadable. Never blocks on what the file is.
    static OVPresetPtr fromFile(const QString& path);
    // Every regular file named "*.preset" in the presets folder (the folder may be a link; links in it are
    // not followed), in directory-listing order (no sorting); anything else there is skipped with a console
    // line. The folder is made when missing; a folder that cannot be listed gives an empty list. Any thread.
    static std::vector<OVPresetPtr> allPresets();
    // The presets folder ("presets" in the documents folder).
    static QString presetsFolder();

    // Writes the preset to its file, choosing a new file name first when it has none. The file is replaced
    // atomically: a failed write leaves the stored preset as it was. Only a preset file of the presets folder
    // is written (a regular "*.preset" file there, or a new one); false when nothing was written.
    virtual bool save();
    // Removes the preset's file when it is a preset file of the presets folder (never a folder, a link or
    // anything else); failures are ignored and fileUrl stays as it is.
    virtual void deleteFile();

    // Gives the preset stored at path the name newName, rewriting only its "name" (atomically): every other
    // field of the file, known or not, stays as the file holds it now. Refused, with nothing written, when
    // path is no longer a preset file of the presets folder (deleted meanwhile, replaced by a link, ...) or
    // when the file is not a preset read whole (not JSON, not an object, or a field the app reads of
    // another type, such as a band list holding a number). Empty when renamed, else why it was refused, in
    // words for the user. Any thread: the preset list runs it on a worker.
    static QString renameFile(const QString& path, const QString& newName);

    // The file's content.
    QByteArray json() const;
    // What a list shows for the preset: its name; or, when its file could not be read whole, that and the
    // file's name ("Unreadable: 4F1C….preset"), short enough for a row.
    QString listedName() const;
    // Its name; or, for a file not read whole, the file's name and why, for the row's tool tip and what a
    // screen reader says of it.
    QString listedDescription() const;

    std::vector<OVPreset> filterSet;
    QString name;
    std::optional<QString> fileUrl; // absolute path; none until first saved
    // Why fromFile could not read the file whole, in words for a person ("it is empty"); empty when it could.
    QString unreadable;
};

} // namespace OVBasePackage
