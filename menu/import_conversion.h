#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace OVBasePackage {

// Converts one audio file to M4A (48 kHz, 128 kbit/s) on a worker thread of its own, which also does the file
// work before it (a disk that stands still holds the worker, never the main thread). Progress and the end are
// delivered on the main thread through context; nothing is delivered after the conversion object is gone.
// The output appears only when the conversion succeeded (it replaces what was there); a failed or cancelled
// one leaves nothing new behind. Made and destroyed on the main thread.
class ImportConversion
{
public:
    struct Result
    {
        bool completed = false;
        bool cancelled = false;
        QString error; // the reason, when not completed
        QString output;
    };
    // What the worker found before converting: a failure stops it there (the failure is the result's error);
    // an output that is the user's own file (imported onto itself) is never taken back.
    struct Prepared
    {
        QString failure;
        bool outputIsUsers = false;
    };
    using Prepare = std::function<Prepared()>;

    // prepare runs on the worker before the conversion (it may be empty).
    ImportConversion(QObject* context, QString source, QString output, Prepare prepare,
                     std::function<void(double)> progress, std::function<void(const Result&)> finished);
    // Cancels a running conversion without waiting for it: the worker stops within one encoder block (or once
    // its disk answers), and an output it completed after all is taken back unless it is the user's own.
    ~ImportConversion();
    ImportConversion(const ImportConversion&) = delete;
    ImportConversion& operator=(const ImportConversion&) = delete;

    // main thread: asks the worker to stop; finished() then reports a cancelled conversion.
    void cancel();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;                                  // with the worker
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);      // main thread: false once destroyed
    std::shared_ptr<bool> delivered_ = std::make_shared<bool>(false); // main thread: the end was delivered
    QString output_;
};

} // namespace OVBasePackage
