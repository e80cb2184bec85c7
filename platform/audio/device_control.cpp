#include "platform/audio/device_control.h"

namespace platform::audio {

namespace {

// How long going away waits for the calls already asked for before it leaves them to their thread.
constexpr auto kEndingBound = std::chrono::seconds(3);

} // namespace

DeviceControl::DeviceControl(std::shared_ptr<AudioDevice> device, Post answers)
    : device_(std::move(device)), answers_(std::move(answers)), inline_(!device_->mayWait())
{
    if (inline_)
        return;
    thread_ = std::thread([shared = shared_] {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->wake.wait(lock, [&] { return shared->ending || !shared->jobs.empty(); });
            if (shared->jobs.empty())
                break;
            auto job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr; // what the job held goes here, not under the lock
            lock.lock();
        }
        shared->ended = true;
        shared->wake.notify_all();
    });
}

DeviceControl::~DeviceControl()
{
    if (!thread_.joinable())
        return;
    std::unique_lock lock(shared_->mutex);
    shared_->ending = true;
    shared_->wake.notify_all();
    // The last owner went in a call on the thread itself: the thread ends once its queue is empty.
    const bool ownThread = thread_.get_id() == std::this_thread::get_id();
    const bool ended =
        !ownThread && shared_->wake.wait_for(lock, kEndingBound, [this] { return shared_->ended; });
    lock.unlock();
    // A server that does not answer keeps the thread; it owns what its calls need and ends by itself.
    if (ended)
        thread_.join();
    else
        thread_.detach();
}

void DeviceControl::run(std::function<void(AudioDevice&)> job, std::function<void()> answer)
{
    if (inline_) {
        job(*device_);
        if (answer)
            answer();
        return;
    }
    if (busy_++ == 0)
        waitingSince_ = std::chrono::steady_clock::now();
    auto done = [this, alive = std::weak_ptr<int>(alive_), answer = std::move(answer)] {
        if (alive.expired())
            return;
        // The next call asked for starts now, as far as the main thread can tell.
        if (--busy_ == 0)
            waitingSince_.reset();
        else
            waitingSince_ = std::chrono::steady_clock::now();
        if (answer)
            answer();
    };
    std::lock_guard lock(shared_->mutex);
    shared_->jobs.push_back(
        [device = device_, post = answers_, job = std::move(job), done = std::move(done)] {
            job(*device);
            post(done);
        });
    shared_->wake.notify_all();
}

bool DeviceControl::runAndWait(std::function<void(AudioDevice&)> job, std::chrono::milliseconds bound)
{
    if (inline_) {
        job(*device_);
        return true;
    }
    struct Done
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    {
        std::lock_guard lock(shared_->mutex);
        shared_->jobs.push_back([device = device_, job = std::move(job), done] {
            job(*device);
            std::lock_guard doneLock(done->mutex);
            done->done = true;
            done->ended.notify_all();
        });
        shared_->wake.notify_all();
    }
    std::unique_lock lock(done->mutex);
    return done->ended.wait_for(lock, bound, [&] { return done->done; });
}

} // namespace platform::audio
