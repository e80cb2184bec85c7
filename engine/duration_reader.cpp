#include "engine/duration_reader.h"

#include "platform/core/main_queue.h"

#include <chrono>

namespace Aurivander {

namespace {

// A first batch as large as a screen of rows, so what is in view fills in at once; then larger ones, so a
// library of thousands costs the main thread a few dozen updates.
constexpr std::size_t kFirstBatch = 16;
constexpr std::size_t kBatch = 256;
constexpr auto kBatchAge = std::chrono::milliseconds(50);

} // namespace

DurationReader::DurationReader(std::shared_ptr<RecordingDurations> durations,
                               platform::Dispatcher& dispatcher, Delivery delivered)
    : durations_(std::move(durations)), dispatcher_(&dispatcher), delivered_(std::move(delivered))
{
}

DurationReader::~DurationReader()
{
    alive_.reset(); // batches on their way are dropped
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join(); // after the file being read: a header read takes well under a millisecond
}

void DurationReader::read(std::vector<Request> requests)
{
    undelivered_ = requests.size();
    {
        const std::lock_guard lock(mutex_);
        delivering_ = ++generation_;
        queue_.assign(std::make_move_iterator(requests.begin()), std::make_move_iterator(requests.end()));
    }
    wake_.notify_all();
    if (!worker_.joinable() && undelivered_ > 0)
        worker_ = std::thread([this] { run(); });
}

void DurationReader::run()
{
    std::vector<Result> batch;
    std::uint64_t batchGeneration = 0;
    std::uint64_t lastGeneration = 0;
    bool first = true;
    auto batchStart = std::chrono::steady_clock::now();
    const auto deliver = [&] {
        if (batch.empty())
            return;
        platform::postWhileAlive(*dispatcher_, alive_,
                                 [this, results = std::move(batch), generation = batchGeneration] {
                                     if (generation == delivering_)
                                         undelivered_ -= std::min(undelivered_, results.size());
                                     delivered_(results);
                                 });
        batch = {};
        first = false;
    };
    for (;;) {
        Request request;
        std::uint64_t generation = 0;
        {
            std::unique_lock lock(mutex_);
            if (queue_.empty() && !batch.empty()) {
                lock.unlock();
                deliver(); // all that was asked is read: no reason to wait for a full batch
                lock.lock();
            }
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            generation = generation_;
            request = std::move(queue_.front());
            queue_.pop_front();
        }
        if (generation != batchGeneration)
            deliver(); // a batch answers one request list
        if (generation != lastGeneration) {
            lastGeneration = generation;
            first = true;
        }
        if (batch.empty()) {
            batchGeneration = generation;
            batchStart = std::chrono::steady_clock::now();
        }
        const std::optional<double> known = durations_->find(request.file);
        const double seconds = known ? *known : durations_->read(request.path, request.file);
        batch.push_back({std::move(request.url), request.file, seconds});
        if (batch.size() >= (first ? kFirstBatch : kBatch) ||
            std::chrono::steady_clock::now() - batchStart >= kBatchAge)
            deliver();
    }
}

} // namespace Aurivander
