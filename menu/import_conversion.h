#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace OVBasePackage {

// Converts one audio file to M4A (48 kHz, 128 kbit/s) on a worker thread. Progress and the end are delivered
// on the main thread through context; nothing is delivered after the conversion object is gone. Destroying it
// cancels a running conversion and waits for the worker, which stops within one encoder block. The output
// appears only when the conversion succeeded (it replaces what was there); a failed or cancelled one leaves
// nothing new behind. Made and destroyed on the main thread.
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

    ImportConversion(QObject* context, QString source, QString output, std::function<void(double)> progress,
                     std::function<void(const Result&)> finished);
    ~ImportConversion();
    ImportConversion(const ImportConversion&) = delete;
    ImportConversion& operator=(const ImportConversion&) = delete;

    // main thread: asks the worker to stop; finished() then reports a cancelled conversion.
    void cancel() { cancel_.store(true); }

private:
    std::atomic<bool> cancel_{false};
    std::atomic<bool> destroying_{false};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // main thread: false once destroyed
    std::thread worker_;
};

} // namespace OVBasePackage
