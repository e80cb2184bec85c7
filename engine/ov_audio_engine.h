#pragma once

#include "engine/audio_engine_filter.h"
#include "engine/recording_conversions.h"
#include "engine/reverb2.h"
#include "engine/space.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/device_control.h"
#include "platform/core/event_hub.h"
#include "platform/core/main_queue.h"
#include "platform/graph/amplitude_tap.h"
#include "platform/graph/audio_engine.h"
#include "platform/graph/filters.h"
#include "platform/graph/mixer.h"
#include "platform/graph/node_recorder.h"
#include "platform/graph/reverb_nodes.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

namespace Aurivander {

enum class AudioEngineEvent {
    startRecording,
    stopRecording,
    startEngine,
    stopEngine,
    routingChanged,
    conversionCompleted
};

// The app's live listening engine: the graph from the microphone to the headphones, listening on and off (a
// silencer mixer right behind the microphone), the voice band-pass, six equaliser nodes, four reverbs, a
// stereo booster, a recorder on the output and a level tap on the microphone signal, and the events that tell
// the screens what happened.
//
// mic → micSilencer → micTracker → voiceFilter1 → voiceFilter2 → voiceFilter4 → six equaliser nodes →
// reverbSimple → reverb2 → reverbCostello → reverbFF → DC blocker → booster → mixer → outputMixer → output;
// recorder records outputMixer, tracker measures micTracker.
//
// The device and the audio session come from the composition root (setSharedParts() before the first
// shared(); tests make their own engines over the offline device and the scripted session).
//
// The conversions of finished recordings are RecordingConversions' work; the engine hands them the
// recorder's raw files. Made at the start of a run, the engine converts what an interrupted run left behind.
// Going away, it keeps the raw audio of a running recording or conversion for the next start.
//
// Threads: every operation runs on the main thread, including the session's notices (the session emits them
// there) and the rebuilds they start, except the calls on the device (open, start, stop, close, its inputs
// and notices): those run one at a time, in the order asked, on the engine's control thread, so that a sound
// server that stops answering never holds the window; what they found comes back to the main thread.
// Conversions run on worker threads; their bookkeeping (conversionFiles, events, the caller's completion)
// comes back to the main thread. Event delivery is always queued.
class OVAudioEngine
{
public:
    static constexpr double kMinBandQ = 0.01;
    static constexpr double kMaxBandQ = 2.0;

    using Converter = RecordingConversions::Converter;

    struct Parts
    {
        std::shared_ptr<platform::audio::AudioDevice> device;     // null: no audio device at all
        std::shared_ptr<platform::audio::AudioSession> session;   // null: no session (queries answer "none")
        std::shared_ptr<platform::graph::AudioFileFactory> files; // the recorder's raw files; null: codecs
        Converter converter;                                      // null: M4A at 48 kHz, 128 kbit/s
        platform::Dispatcher* dispatcher = nullptr;               // null: the main queue
        std::function<QDateTime()> now = nullptr;                 // null: the wall clock (names recordings)
        std::function<double()> flowClock = nullptr; // seconds, monotonic (times missing sound); null: steady
    };

    // main thread: the composition root hands the shared engine its parts before the first shared().
    static void setSharedParts(Parts parts);
    static OVAudioEngine& shared();

    explicit OVAudioEngine(Parts parts);
    virtual ~OVAudioEngine();
    OVAudioEngine(const OVAudioEngine&) = delete;
    OVAudioEngine& operator=(const OVAudioEngine&) = delete;

    // ---- fields other parts of the app use directly (main thread) ----
    std::shared_ptr<platform::graph::AudioEngine> manager;
    double leftVolumeGain = 1.0;
    double rightVolumeGain = 1.0;
    bool isLoaded = false;
    bool enableDeviceMic() const { return enableDeviceMic_; }
    void setEnableDeviceMic(bool enable); // runs the device-microphone switch
    bool enableVoiceFilter() const { return enableVoiceFilter_; }
    void setEnableVoiceFilter(bool enable); // runs the voice-filter switch
    // Names whose conversion runs, in the order they started.
    const QStringList& conversionFiles() const { return conversions_->names(); }
    // Set by the no-headphones screen's "ignore": losing the headphones then does not stop listening.
    bool listenWithoutHeadphones = false;

    std::shared_ptr<platform::graph::HighPassFilter> voiceFilter1;
    std::shared_ptr<platform::graph::PeakingEqualizer> voiceFilter2;
    std::shared_ptr<platform::graph::LowPassFilter> voiceFilter4;
    std::shared_ptr<platform::graph::Mixer> mixer;
    std::shared_ptr<platform::graph::Mixer> outputMixer;
    std::shared_ptr<platform::graph::NodeRecorder> recorder;
    std::shared_ptr<platform::graph::AmplitudeTap> tracker;
    std::shared_ptr<platform::graph::Mixer> micSilencer;
    std::shared_ptr<platform::graph::Fader> booster;
    std::shared_ptr<platform::graph::InputNode> mic;
    std::shared_ptr<platform::graph::PeakingEqualizer> eqLowShelfFilter;
    std::shared_ptr<platform::graph::PeakingEqualizer> eqPeakingFilter1;
    std::shared_ptr<platform::graph::PeakingEqualizer> eqPeakingFilter2;
    std::shared_ptr<platform::graph::PeakingEqualizer> eqPeakingFilter3;
    std::shared_ptr<platform::graph::PeakingEqualizer> eqPeakingFilter4;
    std::shared_ptr<platform::graph::PeakingEqualizer> eqHighShelfFilter;
    std::shared_ptr<platform::graph::Mixer> micTracker;
    std::shared_ptr<platform::graph::CostelloReverb> reverbCostello;
    std::shared_ptr<platform::graph::SystemReverb> reverbSimple;
    std::shared_ptr<platform::graph::FlatFrequencyResponseReverb> reverbFF;
    std::shared_ptr<OVBasePackage::Reverb2> reverb2;
    std::map<QString, std::function<void(float)>> volumeSubscriptions; // kept for the screens; unused
    std::shared_ptr<platform::audio::AudioSession> session;

    // Listening: loaded and the silencer open.
    bool isListening() const { return isLoaded && micSilencer->volume() > 0.0f; }
    // At rest (loaded, not listening, not recording) the graph stays set up and its device is paused, so
    // neither the app nor the sound server wakes for it, and nothing of the engine runs periodically;
    // listening or a recording runs it again. Listening on resumes at once, and so does a recording started
    // from outside the engine (the recorder's record()). Listening off pauses at the second device poll
    // after it (kDevicePollMs to twice that later), pauseAtOnce aside: the silencer's ramp and the output
    // already queued play out, and no sound is cut off.
    void matchDeviceToWork(bool pauseAtOnce = false);

    // ---- graph ----
    // Builds and starts the graph. Without a microphone (an audio server with no capture source but the
    // monitors of its outputs, which are never taken as one) nothing is built: microphoneMissing() says so.
    // The device is listed, opened and started on the control thread: the set-up ends with done(loaded) on
    // the main thread once the device answered (before this returns over a device that never waits). While
    // it runs isSettingUp() holds and isLoaded does not; a set-up asked meanwhile is answered by the one
    // under way, in the order asked.
    virtual void setupAudioGraph(std::function<void(bool loaded)> done = {});
    bool isSettingUp() const { return settingUp_; }
    // Why the last set-up did not start the device (empty when it did, or when it found no microphone).
    const QString& setUpError() const { return setUpError_; }
    // Whether the last set-up found no microphone to build the graph on.
    bool microphoneMissing() const { return microphoneMissing_; }
    // Whether a call on the device has gone unanswered for kUnansweredSeconds (a server that was stopped):
    // what was asked is done once it answers.
    bool deviceUnanswered() const;
    // Whether calls on the device wait for their answer.
    bool deviceBusy() const { return control_ && control_->busy() > 0; }
    // Whether the device has yet to pause after listening ended, or calls on it wait for their answer.
    bool deviceSettling() const;
    static constexpr double kUnansweredSeconds = 6.0; // past the longest wait a device sets itself
    virtual void tearDown();
    virtual void startListening(bool notify);
    virtual void stopListening(bool notify);

    // ---- equaliser and spaces ----
    // Six bands, first LowShelf, last HighShelf; gains in dB reach the nodes as 10^(dB/20), clamped to 0–10;
    // Q is held to kMinBandQ–kMaxBandQ, so no stored value can ask for a needle-sharp peak.
    virtual void applyEQ(const std::vector<AudioEngineFilter>& filters);
    virtual void activateSpace(const Space& space);

    // ---- recording ----
    // Stops the recorder and converts its file into the documents folder under fileName (or the next free
    // name after it, should a running conversion or an M4A file hold it). The completion runs on the main
    // thread once the conversion (and its fallback copy) has ended, also when nothing was recorded.
    virtual void convertRecording(const QString& fileName, std::function<void()> completion);
    // Starts a recording as the record button does: the recorder records from this moment on (its audio
    // waits in memory until the disk takes it), then answered(true) once the writer has made the file in
    // the recordings folder, or once kRecordingAnswerMs passed without an answer from the disk (a stalled
    // disk costs no audio); answered(false, reason) when the folder cannot be made or written, the
    // recording then dropped. Each REC looks at the folder again. answered runs on the main thread; a
    // recording ended before the answer is answered as started right then, before it ends.
    void beginRecording(std::function<void(bool started, const QString& reason)> answered);
    static constexpr int kRecordingAnswerMs = 250;
    // Ends a recording as the record button does: the recorder stops at once, then convertRecording()
    // under the dated name (the conversion moves on to the first free one).
    void finishRecording(std::function<void()> completion);
    // The time a recording ending now is named after (Parts::now).
    QDateTime now() const;
    // The first free name from base on; the name of a running conversion counts as taken.
    virtual QString uniqueFileName(const QString& base, int index, const QString& fileExtension);
    virtual QString recordingsDirectory();
    // The running conversions, for the recordings list.
    std::vector<RecordingConversions::Running> runningConversions() const { return conversions_->running(); }
    // The start's look for what an earlier run left still runs (its conversions have not started yet).
    bool isRecovering() const { return conversions_->isRecovering(); }
    // Recordings whose audio waits as raw audio for the next start (their conversion found no room).
    const std::vector<RecordingConversions::Running>& waitingRecordings() const
    {
        return conversions_->waiting();
    }
    // What went wrong with recorded audio, for the main screen to say once.
    enum class RecordingProblem {
        none,
        notEnoughSpace, // the recorder or a conversion found no room; what was recorded is kept
        writeFailed,    // the recorder could not write for another reason (in detail); what it wrote is kept
        diskTooSlow,    // the disk took no audio for as long as the memory holds; detail: the seconds lost
    };
    // Polled by the main screen: a recording whose recorder can no longer write is ended as the record
    // button ends it (its audio so far converted, or kept for the next start), and the reason is returned
    // once; so is a conversion that had to keep its raw audio for lack of space, and a recording whose
    // audio overflowed the memory while its disk took nothing (ended the same way).
    RecordingProblem takeRecordingProblem(QString& detail);
    // For quitting: whether conversions run, and done(true) on the main thread once they have all ended
    // (their completions queued), or done(false) when bound passes first. Destroying the engine while
    // conversions run cancels them; their raw files are converted at the next start.
    bool conversionsRunning() const { return conversions_->isRunning(); }
    void whenConversionsEnd(std::chrono::milliseconds bound, std::function<void(bool allEnded)> done);
    // When the app quits (after waiting for the conversions): keeps a running recording's raw audio, stops
    // the device and cancels what still converts; their raw files are converted at the next start. The
    // shared engine shuts down by itself when the application quits; destroying an engine shuts it down.
    void shutDown();
    // At the very end of the process, after the window has gone: waits, without a bound, until every
    // recorder's writer has put the audio it holds in memory on the disk (saying so on the console first
    // when there is any), so that quitting during a stall loses nothing. Any thread.
    static void finishRecordedAudio();

    // ---- session ----
    virtual void setupSession();
    virtual void activateSession();
    virtual void registerNotifications();
    virtual void handleInterruption(platform::audio::InterruptionType type);
    virtual void handleRouteChange();
    // Takes what the device has to tell (it is asked every kDevicePollMs on the control thread while it
    // runs, and when it rings its notice descriptor while it is paused) and reacts on the main thread: a
    // lost server stops listening with notify and unloads the graph, so that a later setupAudioGraph()
    // opens the device afresh once the server is back; an interruption goes to handleInterruption().
    void pollDevice();
    static constexpr int kDevicePollMs = 100;
    // Why sound stopped without the user asking (the device went away, no frames flow), for the screens to
    // show; empty while all is well. Cleared when listening starts again. Frames that stop flowing are a
    // problem only while the user listens or records and only once none flowed for kSilenceToldSeconds in a
    // row (a late request, a stream being set up again for another input, is none); that problem goes again
    // as soon as frames flow, listening stops or the stream is set up afresh.
    QString deviceProblem() const { return deviceProblem_; }
    static constexpr double kSilenceToldSeconds = 4.0; // after the device's own second without frames
    // What the device's buffer now costs from the microphone to the headphones (its input and output
    // latency), 0 while no device is open or while the device's figures are not ones a device can run with
    // (not finite, below 0, or above kMaxKnownLatencySeconds: a server's number that wrapped), so unknown.
    double latencySeconds() const;
    static constexpr double kMaxKnownLatencySeconds = 10.0;
    // Said once (the main screen takes it) when a new sample rate of the microphone or the device ended
    // listening or a recording: the graph had to be set up anew for it. Empty when there is nothing to say.
    QString takeRateChangeNotice() { return std::exchange(rateChangeNotice_, QString()); }
    // Said once the sound broke up and the device grew its buffer to keep up, for kSoundNoticeSeconds (the
    // screen then shows the latency in use); empty sooner once it shrank back after a quiet spell (or
    // listening starts afresh). Further growths within that time change its figure, not its time.
    QString soundNotice() const;
    static constexpr double kSoundNoticeSeconds = 8.0;
    static bool isHeadphonePort(const platform::audio::AudioPort& port);
    bool isBluetoothConnected() const;
    bool headphonesConnected() const;
    std::vector<platform::audio::AudioPort> availableInputs() const;
    // Makes input the session's preferred input and remembers it: every later session set-up (a rebuild of
    // the graph) asks for it again while the input is there. The server is asked on the control thread, after
    // what was asked of the device before: answered(ok, error) on the main thread, with a reason when the
    // session refused.
    void setPreferredInput(const platform::audio::AudioPort& input,
                           std::function<void(bool ok, const QString& error)> answered);
    const QString& preferredInputUid() const { return preferredInputUid_; }

    // ---- events ----
    void subscribe(AudioEngineEvent event, const QString& subscriberId, std::function<void()> handler);
    void notifySubscribers(AudioEngineEvent event);
    void callSubscribers(AudioEngineEvent event);

private:
    struct SpaceState
    {
        QString name;
        ReverbType reverbType;
        std::vector<ReverbSetting> reverbSettings;
    };

    std::shared_ptr<platform::graph::AudioEngine> makeManager();
    std::optional<double> inputSampleRate();
    void applyVoiceFilterSwitch();
    void applyDeviceMicSwitch();
    void reapplyPreferredInput();
    // Asks the session for the input on the control thread (where the device is asked too, in order).
    void preferInput(const QString& uid, const QString& dataSource,
                     std::function<void(bool ok, const QString& error)> answered);
    void rebuild(std::function<void(bool loaded)> done = {});
    void buildGraph();
    void graphStarted(bool ok, const std::string& error);
    void answerSetUp(bool loaded);
    void afterRouteChange();
    std::function<void()> whileAlive(std::function<void()> fn);
    // What the last poll found on the device (on the control thread).
    struct DeviceLook
    {
        std::vector<platform::audio::DeviceNotice> notices;
        platform::audio::GrantedFormat granted;
        bool open = false;
        bool inputSuspended = false;
        bool outputSuspended = false;
        std::uint64_t lostInput = 0;
    };
    void tookLook(const DeviceLook& look);
    void applySpaceState(const SpaceState& state);
    void abandonGraph();
    void post(std::function<void()> fn);
    void keepUnconvertedRecording();
    void finishRecorderWrites();
    // How long going away waits for the recordings disk to take what the recorder holds in memory.
    static constexpr int kQuitWriteBoundMs = 10000;
    // How long going away gives the device to close.
    static constexpr int kQuitDeviceBoundMs = 2000;
    void handleDeviceNotice(platform::audio::DeviceNotice notice, const DeviceLook& look);
    // The flow check, after each poll: tells or withdraws missing sound (see deviceProblem()).
    void checkFlow(const DeviceLook& look);
    void forgetSilence();
    void resumeOrPause(bool pauseAtOnce);
    // The device poll runs while the device runs (or is about to pause), and not at all at rest.
    void followDevice();

    Parts parts_;
    std::shared_ptr<platform::audio::DeviceControl> control_; // null without a device
    bool settingUp_ = false;
    bool setUpCancelled_ = false; // torn down while it was set up: the started graph is abandoned
    std::vector<std::function<void(bool)>> setUpAnswers_;
    QString setUpError_;
    bool pollPending_ = false;
    bool enableDeviceMic_ = true;
    bool enableVoiceFilter_ = false;
    platform::EventHub<AudioEngineEvent> events_;
    // What the switches and screens last applied; a rebuilt graph gets it again.
    std::optional<std::vector<AudioEngineFilter>> appliedBands_;
    std::optional<SpaceState> appliedSpace_;
    bool headphonesInUse_ = false;
    QString preferredInputUid_;
    QString preferredDataSource_;
    bool isShutDown_ = false;
    std::unique_ptr<RecordingConversions> conversions_;
    QStringList spaceProblemSaid_; // raw files of recordings already said to have stopped for lack of space
    QString overflowSaid_;         // the raw file of the last recording said to have overflowed the memory
    // The recording whose start the writer has not answered yet (its raw file), and the answer it waits for.
    std::string unansweredFile_;
    std::function<void(bool started, const QString& reason)> startAnswer_;
    void answerStart(bool started, const QString& reason);
    std::unique_ptr<QObject> context_; // session connections; queued work dies with the engine
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    QString deviceProblem_;
    bool stalled_ = false;              // the device's last flow notice was Stalled
    std::optional<double> silentSince_; // flow clock: since when no frames flow while the user listens
    bool silenceTold_ = false;          // deviceProblem_ is the flow check's
    QString soundNotice_;
    double shownLatencySeconds_ = 0.0;
    double soundNoticeSince_ = 0.0; // flow clock
    std::uint64_t lostInputSeen_ = 0;
    bool restPending_ = false; // at rest at the last look, the device still running
    bool microphoneMissing_ = false;
    QString rateChangeNotice_;
    QTimer* devicePoll_ = nullptr; // a child of context_: runs while the device runs (followDevice())
};

} // namespace Aurivander
