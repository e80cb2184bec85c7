#include "engine/ov_audio_engine.h"

#include "engine/recording.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/audio/device_host.h"
#include "platform/audio/m4a_codec.h"
#include "platform/core/app_paths.h"
#include "platform/core/console.h"
#include "platform/dsp/param.h"
#include "platform/graph/dc_blocking_filter.h"
#include "platform/graph/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace Aurivander {

using platform::Console;
using platform::formatNumber;
using platform::graph::Settings;
namespace audio = platform::audio;
namespace graph = platform::graph;

namespace {

OVAudioEngine::Parts& sharedParts()
{
    static OVAudioEngine::Parts parts;
    return parts;
}

bool convertToM4a48k(const QString& input, const QString& output, QString& error,
                     const std::atomic<bool>& cancel)
{
    std::string reason;
    const audio::M4aSettings settings{48000, 128000, 2};
    if (audio::convertToM4a(input.toStdString(), output.toStdString(), settings, reason, {}, &cancel))
        return true;
    error = QString::fromStdString(reason);
    return false;
}

// The space's settings that the reverb takes, then started; or stopped when the space is another one. A
// reverb that is stopped and not chosen is left alone.
template <typename Reverb>
void applyReverb(Reverb* reverb, bool chosen, const std::vector<ReverbSetting>& settings,
                 std::initializer_list<std::pair<ReverbSettingType, void (Reverb::*)(float)>> setters)
{
    if (!reverb || (!chosen && !reverb->isStarted()))
        return;
    if (!chosen) {
        reverb->stop();
        return;
    }
    for (const auto& setting : settings)
        for (const auto& [settingType, set] : setters)
            if (setting.type == settingType)
                (reverb->*set)(static_cast<float>(setting.value));
    if (!reverb->isStarted())
        reverb->start();
}

// The option bits of the play-and-record category: mix with others, Bluetooth, speaker by default, A2DP.
constexpr unsigned kCategoryOptions =
    audio::MixWithOthers | audio::AllowBluetooth | audio::DefaultToSpeaker | audio::AllowBluetoothA2DP;

} // namespace

void OVAudioEngine::setSharedParts(Parts parts)
{
    sharedParts() = std::move(parts);
}

OVAudioEngine& OVAudioEngine::shared()
{
    // Lives for the whole process; never destroyed, so no exit-time order matters. It shuts down when the
    // application quits: nothing of it runs on while the process ends.
    static OVAudioEngine* engine = [] {
        auto* made = new OVAudioEngine(sharedParts());
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [made] { made->shutDown(); });
        return made;
    }();
    return *engine;
}

OVAudioEngine::OVAudioEngine(Parts parts)
    : parts_(std::move(parts)),
      events_(parts_.dispatcher ? *parts_.dispatcher : platform::MainQueue::instance()),
      context_(std::make_unique<QObject>())
{
    if (!parts_.files)
        parts_.files = std::make_shared<audio::CodecFileFactory>();
    if (!parts_.converter)
        parts_.converter = convertToM4a48k;
    if (!parts_.dispatcher)
        parts_.dispatcher = &platform::MainQueue::instance();
    if (!parts_.now)
        parts_.now = [] { return QDateTime::currentDateTime(); };
    if (!parts_.flowClock)
        parts_.flowClock = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    if (parts_.device)
        control_ = std::make_shared<audio::DeviceControl>(
            parts_.device,
            [dispatcher = parts_.dispatcher](std::function<void()> fn) { dispatcher->post(std::move(fn)); });
    manager = makeManager();
    outputMixer = std::make_shared<graph::Mixer>();
    micSilencer = std::make_shared<graph::Mixer>();
    micTracker = std::make_shared<graph::Mixer>();
    session = parts_.session;
    conversions_ = std::make_unique<RecordingConversions>(parts_.converter, *parts_.dispatcher, [this] {
        notifySubscribers(AudioEngineEvent::conversionCompleted);
    });
    // Off the main thread: a recordings disk that stalls now holds up neither the start nor the window. The
    // files this run's recorder names, from the first on, are its own and never taken for left-overs.
    conversions_->recoverInterrupted(recordingsDirectory(),
                                     [from = graph::NodeRecorder::filesNamed()](const QString& fileName) {
                                         return graph::NodeRecorder::namedSince(fileName.toStdString(), from);
                                     });
    registerNotifications();
    if (parts_.device) {
        // The device is asked every kDevicePollMs while it runs (frames that stop flowing raise no notice);
        // stopped, it wakes the engine itself when it has something to tell (a server that went away).
        devicePoll_ = new QTimer(context_.get());
        devicePoll_->setInterval(kDevicePollMs);
        QObject::connect(devicePoll_, &QTimer::timeout, context_.get(), [this] { pollDevice(); });
        if (const int fd = parts_.device->noticeWakeFd(); fd >= 0) {
            auto* wake = new QSocketNotifier(fd, QSocketNotifier::Read, context_.get());
            QObject::connect(wake, &QSocketNotifier::activated, context_.get(), [this, fd] {
                std::uint64_t count = 0;
                if (::read(fd, &count, sizeof count) < 0) {
                } // empty: the device rang again before we looked
                pollDevice();
            });
        }
    }
}

void OVAudioEngine::followDevice()
{
    if (!devicePoll_)
        return;
    const bool watch = manager->isRunning() || restPending_;
    if (watch && !devicePoll_->isActive())
        devicePoll_->start();
    else if (!watch && devicePoll_->isActive())
        devicePoll_->stop();
}

OVAudioEngine::~OVAudioEngine()
{
    shutDown();
    // An engine that goes before its process ends (tests, tools) leaves its recorder's files complete for
    // the engine after it, as far as the disk lets it within the bound.
    if (recorder && !recorder->waitUntilIdle(kQuitWriteBoundMs))
        Console::print(QStringLiteral("The recordings disk did not take all recorded audio in time; what it "
                                      "took is converted at the next start"));
}

void OVAudioEngine::finishRecordedAudio()
{
    graph::NodeRecorder::finishAllWriters([](double seconds) {
        Console::print(
            QStringLiteral("Waiting for the recordings disk to take the last %1 s of recorded audio; "
                           "Aurivander ends once it has, and converts it at the next start")
                .arg(QString::number(seconds, 'f', 1)));
    });
}

void OVAudioEngine::shutDown()
{
    if (isShutDown_)
        return;
    isShutDown_ = true;
    context_.reset(); // no more session notices, device polls or wakes
    devicePoll_ = nullptr;
    keepUnconvertedRecording();
    finishRecorderWrites();
    if (manager)
        manager->close();      // on the control thread; the stream lets its graph go once it has closed
    conversions_->cancelAll(); // their raw files stay for the next start
    // Going away (the window has gone): the close is given a moment, and left to its thread after that.
    if (control_ &&
        !control_->runAndWait([](audio::AudioDevice&) {}, std::chrono::milliseconds(kQuitDeviceBoundMs)))
        Console::print(
            QStringLiteral("The audio server did not answer; Aurivander ends without waiting for it"));
}

// Going away while recording: the raw audio stays in the raw-file folder, where the next start finds it.
void OVAudioEngine::keepUnconvertedRecording()
{
    if (!recorder)
        return;
    const auto file = recorder->audioFile();
    if (!file || conversions_->isHandedOver(QString::fromStdString(*file)))
        return;
    recorder->stop();
    if (recorder->recordedDuration() > 0.0) {
        recorder->releaseFile(*file);
        Console::print({QStringLiteral("Recording kept for the next start:"), QString::fromStdString(*file)});
    }
}

// Going away: what the recorder still holds in memory goes to the disk in the background; nothing here
// waits for it (see finishRecordedAudio()).
void OVAudioEngine::finishRecorderWrites()
{
    if (recorder)
        recorder->shutDown(0);
}

std::shared_ptr<graph::AudioEngine> OVAudioEngine::makeManager()
{
    if (!parts_.device)
        return graph::AudioEngine::make();
    return graph::AudioEngine::make(std::make_shared<audio::DeviceHost>(control_));
}

// The input node's rate as the session reports the current input device; the node's own when the session
// knows none. No value without an input node.
std::optional<double> OVAudioEngine::inputSampleRate()
{
    auto input = manager->inputNode();
    if (!input)
        return std::nullopt;
    if (session && session->inputSampleRate() > 0.0)
        return session->inputSampleRate();
    return input->inputSampleRate() > 0.0 ? input->inputSampleRate() : Settings::sampleRate();
}

void OVAudioEngine::post(std::function<void()> fn)
{
    platform::postWhileAlive(*parts_.dispatcher, alive_, std::move(fn));
}

std::function<void()> OVAudioEngine::whileAlive(std::function<void()> fn)
{
    return [alive = std::weak_ptr<int>(alive_), fn = std::move(fn)] {
        if (!alive.expired())
            fn();
    };
}

// ---------------------------------------------------------------------------------------------------------
// Graph

void OVAudioEngine::setupAudioGraph(std::function<void(bool loaded)> done)
{
    if (done)
        setUpAnswers_.push_back(std::move(done));
    if (isLoaded) {
        answerSetUp(true);
        return;
    }
    if (settingUp_)
        return; // the set-up under way answers this one too
    settingUp_ = true;
    setUpCancelled_ = false;
    setUpError_.clear();
    Console::print(QStringLiteral("Setting up audio graph"));

    manager->inputsChanged(); // a set-up looks at the inputs afresh
    manager->lookAtInputs(whileAlive([this] {
        // A device that waits was not listed before: its input's rate is known only now.
        if (control_ && !control_->runsInline())
            if (const auto rate = inputSampleRate())
                Settings::setSampleRate(*rate);
        buildGraph();
    }));
}

void OVAudioEngine::answerSetUp(bool loaded)
{
    settingUp_ = false;
    for (auto& answer : std::exchange(setUpAnswers_, {}))
        answer(loaded);
}

void OVAudioEngine::buildGraph()
{
    if (setUpCancelled_) {
        answerSetUp(false);
        return;
    }
    auto input = manager->inputNode();
    if (!input && control_ && control_->known().silent) {
        setUpError_ = QStringLiteral("the audio server did not answer");
        Console::print(QStringLiteral("The audio server did not answer: the audio graph is not built"));
        microphoneMissing_ = false;
        answerSetUp(false);
        return;
    }
    microphoneMissing_ = !input;
    if (!input) {
        // Without a microphone there is nothing to build; nothing half-made stays behind.
        Console::print(QStringLiteral("No audio input: the audio graph is not built"));
        answerSetUp(false);
        return;
    }
    if (mic && mic != input)
        micSilencer->removeInput(mic);
    mic = input;
    if (!micSilencer->hasInput(mic))
        micSilencer->addInput(mic);
    micSilencer->setVolume(0.0f);
    if (!micTracker->hasInput(micSilencer))
        micTracker->addInput(micSilencer);
    micTracker->setVolume(1.0f);

    voiceFilter1 = std::make_shared<graph::HighPassFilter>(micTracker);
    voiceFilter2 = std::make_shared<graph::PeakingEqualizer>(voiceFilter1);
    voiceFilter4 = std::make_shared<graph::LowPassFilter>(voiceFilter2);

    std::shared_ptr<graph::Node> previous = voiceFilter4;
    for (auto* field : {&eqLowShelfFilter, &eqPeakingFilter1, &eqPeakingFilter2, &eqPeakingFilter3,
                        &eqPeakingFilter4, &eqHighShelfFilter}) {
        *field = std::make_shared<graph::PeakingEqualizer>(
            previous, graph::PeakingEqualizer::Settings{.centreHz = 1000.0f, .gain = 1.0f, .q = 0.707f});
        (*field)->bypass();
        previous = *field;
    }

    reverbSimple = std::make_shared<graph::SystemReverb>(eqHighShelfFilter, 0.5f);
    reverbSimple->stop();
    reverb2 =
        std::make_shared<OVBasePackage::Reverb2>(reverbSimple, 0.5f, 0.0f, 0.008f, 0.05f, 1.0f, 0.5f, 1.0f);
    reverb2->stop();
    reverbCostello = std::make_shared<graph::CostelloReverb>(reverb2->avAudioNode());
    reverbCostello->bypass();
    reverbFF = std::make_shared<graph::FlatFrequencyResponseReverb>(
        reverbCostello, static_cast<float>(platform::dsp::FlatReverb::kDefaultReverbDuration), 0.1f);
    reverbFF->bypass();

    // DC out before the gain: at 200x a microphone's small offset would reach the output clamp.
    auto dcBlocker = std::make_shared<graph::DcBlockingFilter>(reverbFF);
    booster = std::make_shared<graph::Fader>(dcBlocker, static_cast<float>(leftVolumeGain));
    booster->setLeftGain(static_cast<float>(leftVolumeGain));
    booster->setRightGain(static_cast<float>(rightVolumeGain));
    mixer = std::make_shared<graph::Mixer>(std::vector<std::shared_ptr<graph::Node>>{booster});

    // The switch as it stands, so that what the screen shows is what is heard after a rebuild.
    applyVoiceFilterSwitch();

    outputMixer->addInput(mixer);

    std::string error;
    auto made = graph::NodeRecorder::make(outputMixer, recordingsDirectory().toStdString(), parts_.files,
                                          true, error);
    if (made) {
        recorder = std::move(made);
        // Ready long before REC (off this thread): a recording keeps its first frames.
        recorder->prepareMemory();
        // A recording started at rest runs the paused device at once (nothing polls it then).
        recorder->setRecordStartedHandler([this, alive = std::weak_ptr<int>(alive_)] {
            if (!alive.expired())
                matchDeviceToWork();
        });
    } else
        Console::print({QStringLiteral("FAILED: "), QString::fromStdString(error)});

    manager->setOutput(outputMixer);

    tracker = std::make_shared<graph::AmplitudeTap>(micTracker, 1024, graph::AmplitudeTap::StereoMode::Center,
                                                    graph::AmplitudeTap::AnalysisMode::Rms, [](float) {});
    tracker->setAnalysisMode(graph::AmplitudeTap::AnalysisMode::Peak);
    tracker->start();

    manager->startLater(
        [this, alive = std::weak_ptr<int>(alive_), started = manager](bool ok, const std::string& why) {
            if (alive.expired())
                return;
            if (started == manager)
                graphStarted(ok, why);
            else if (settingUp_)
                answerSetUp(false); // the graph it started has been given up
        });
}

void OVAudioEngine::graphStarted(bool ok, const std::string& error)
{
    if (!ok || setUpCancelled_) {
        if (!ok) {
            Console::print(
                {QStringLiteral("Could not start the audio graph:"), QString::fromStdString(error)});
            setUpError_ = QString::fromStdString(error);
        }
        abandonGraph(); // a graph that does not run is not loaded; a later set-up starts afresh
        answerSetUp(false);
        return;
    }
    isLoaded = true;
    shownLatencySeconds_ = latencySeconds();
    soundNotice_.clear();
    // The start proved that the device runs; at rest (the silencer closed) its stream pauses until needed.
    matchDeviceToWork(true);

    // Bands and space as last applied: a rebuilt graph sounds as the screens show.
    if (appliedBands_) {
        const std::vector<AudioEngineFilter> bands = *appliedBands_;
        applyEQ(bands);
    }
    if (appliedSpace_) {
        Console::log(QStringLiteral("Activating space: %1").arg(appliedSpace_->name));
        applySpaceState(*appliedSpace_);
    }
    answerSetUp(true);
}

void OVAudioEngine::tearDown()
{
    if (settingUp_)
        setUpCancelled_ = true; // the set-up under way ends unloaded
    if (!isLoaded)
        return;
    abandonGraph();
}

void OVAudioEngine::abandonGraph()
{
    isLoaded = false;
    // The stream goes; whether a new one flows is for its own notices to say.
    stalled_ = false;
    forgetSilence();
    if (tracker)
        tracker->stop();
    if (mixer)
        outputMixer->removeInput(mixer);
    manager->stop();
    manager->reset();
    manager = makeManager();
    restPending_ = false;
    followDevice();
}

void OVAudioEngine::startListening(bool notify)
{
    deviceProblem_.clear();
    silenceTold_ = false;
    silentSince_.reset(); // missing sound counts from now
    Console::print({QStringLiteral("Start Spying"), formatNumber(micSilencer->volume())});
    micSilencer->setVolume(1.0f);
    matchDeviceToWork();
    headphonesInUse_ = headphonesConnected();
    if (notify)
        notifySubscribers(AudioEngineEvent::startEngine);
    if (tracker)
        tracker->start();
}

void OVAudioEngine::stopListening(bool notify)
{
    Console::print(QStringLiteral("Stopping engine"));
    if (recorder && recorder->isRecording()) {
        // Listening ends once the recording is safe: the silencer stays open until the conversion has ended.
        finishRecording([this, notify] {
            micSilencer->setVolume(0.0f);
            if (notify)
                notifySubscribers(AudioEngineEvent::stopEngine);
        });
        return;
    }
    micSilencer->setVolume(0.0f);
    if (notify)
        notifySubscribers(AudioEngineEvent::stopEngine);
}

void OVAudioEngine::matchDeviceToWork(bool pauseAtOnce)
{
    resumeOrPause(pauseAtOnce);
    followDevice();
}

void OVAudioEngine::resumeOrPause(bool pauseAtOnce)
{
    if (!isLoaded || isShutDown_ || !parts_.device || !parts_.device->pausesAtRest())
        return;
    const bool work = isListening() || (recorder && recorder->isRecording());
    if (work || !manager->isRunning())
        restPending_ = false;
    if (work == manager->isRunning())
        return;
    if (!work) {
        // At rest at the last look too (a poll ago): what was still sounding has played out by now.
        if (pauseAtOnce || restPending_) {
            manager->stop();
            restPending_ = false;
        } else {
            restPending_ = true;
        }
        return;
    }
    manager->startLater([this, alive = std::weak_ptr<int>(alive_)](bool ok, const std::string& error) {
        if (ok || alive.expired())
            return;
        Console::print({QStringLiteral("Could not resume the audio graph:"), QString::fromStdString(error)});
        deviceProblem_ = QStringLiteral("The sound system did not start again (%1). Stop listening and "
                                        "start it again; if that does not help, restart Aurivander.")
                             .arg(QString::fromStdString(error));
    });
}

void OVAudioEngine::setEnableVoiceFilter(bool enable)
{
    enableVoiceFilter_ = enable;
    applyVoiceFilterSwitch();
}

void OVAudioEngine::applyVoiceFilterSwitch()
{
    if (enableVoiceFilter_) {
        Console::log(QStringLiteral("Voice Filter is On"));
        if (voiceFilter1) {
            voiceFilter1->setCutoffFrequency(400.0f);
            voiceFilter1->setResonance(0.6f);
            voiceFilter1->start();
        }
        if (voiceFilter4) {
            voiceFilter4->setCutoffFrequency(8000.0f);
            voiceFilter4->setResonance(0.6f);
            voiceFilter4->start();
        }
        return;
    }
    Console::log(QStringLiteral("Voice Filter is Off"));
    if (voiceFilter1) {
        voiceFilter1->setCutoffFrequency(0.0f);
        voiceFilter1->setResonance(0.6f);
        voiceFilter1->bypass();
    }
    if (voiceFilter2) {
        voiceFilter2->setGain(1.0f);
        voiceFilter2->setCenterFrequency(0.0f);
        voiceFilter2->setQ(10.0f);
        voiceFilter2->bypass();
    }
    if (voiceFilter4) {
        voiceFilter4->setCutoffFrequency(30000.0f);
        voiceFilter4->setResonance(0.6f);
        voiceFilter4->bypass();
    }
}

void OVAudioEngine::setEnableDeviceMic(bool enable)
{
    enableDeviceMic_ = enable;
    applyDeviceMicSwitch();
}

void OVAudioEngine::applyDeviceMicSwitch()
{
    const bool wasListening = isListening();
    Console::print(enableDeviceMic_ ? QStringLiteral("Enabling device mic now")
                                    : QStringLiteral("Disabling device mic now"));
    const auto rate = inputSampleRate();
    if (!rate)
        return;
    Settings::setSampleRate(*rate);
    if (!isLoaded)
        return;
    if (wasListening) {
        Console::print(QStringLiteral("Stop Spying"));
        if (tracker)
            tracker->stop();
        stopListening(false);
    }
    rebuild([this, wasListening](bool loaded) {
        if (wasListening && loaded)
            startListening(false);
    });
}

void OVAudioEngine::rebuild(std::function<void(bool loaded)> done)
{
    tearDown();
    Console::print(QStringLiteral("Starting engine"));
    setupSession();
    setupAudioGraph(std::move(done));
}

// ---------------------------------------------------------------------------------------------------------
// Equaliser and spaces

void OVAudioEngine::applyEQ(const std::vector<AudioEngineFilter>& filters)
{
    if (filters.size() != 6) {
        Console::log(QStringLiteral("Not enough filters"));
        return;
    }
    if (filters.front().type != FilterType::LowShelf) {
        Console::log(QStringLiteral("First should be LowShelf"));
        return;
    }
    if (filters.back().type != FilterType::HighShelf) {
        Console::log(QStringLiteral("Last should be HighShelf"));
        return;
    }
    appliedBands_.reset();
    appliedBands_.emplace(filters);
    const double ceiling = std::floor(Settings::sampleRate() * 0.5) - 1.0;
    const std::shared_ptr<graph::PeakingEqualizer> nodes[] = {eqLowShelfFilter, eqPeakingFilter1,
                                                              eqPeakingFilter2, eqPeakingFilter3,
                                                              eqPeakingFilter4, eqHighShelfFilter};
    for (std::size_t i = 0; i < 6; ++i) {
        const auto& node = nodes[i];
        const AudioEngineFilter& band = filters[i];
        if (!node)
            continue;
        if (!band.isEnabled) {
            // A band switched off fades out on the shape it has: a new gain gliding in while it fades would
            // swell (a disabled +12 dB band rose 5 dB above the steady sound). It takes its shape when on.
            if (node->isStarted())
                node->bypass();
            continue;
        }
        // Gains are kept in dB; the node takes a linear factor within its 0–10.
        node->setGain(static_cast<float>(std::clamp(std::pow(10.0, band.gain / 20.0), 0.0, 10.0)));
        node->setQ(
            static_cast<float>(std::clamp(std::isnan(band.q) ? kMaxBandQ : band.q, kMinBandQ, kMaxBandQ)));
        const auto f = static_cast<float>(band.frequency);
        if (f > 12.0f && f < 20000.0f && !platform::dsp::exactlyEqual(f, node->centerFrequency()))
            node->setCenterFrequency(ceiling < f ? static_cast<float>(ceiling) : f);
        if (node->isBypassed())
            node->start();
    }
}

void OVAudioEngine::activateSpace(const Space& space)
{
    Console::log(QStringLiteral("Activating space: %1").arg(space.name));
    appliedSpace_ = SpaceState{space.name, space.reverbType, space.reverbSettings};
    applySpaceState(*appliedSpace_);
}

void OVAudioEngine::applySpaceState(const SpaceState& space)
{
    // One row per reverb of the spaces: the node, the reverb type that turns it on, and which setting sets
    // what on it. A stopped reverb passes the signal dry.
    const ReverbType type = space.reverbType;
    const auto& settings = space.reverbSettings;
    applyReverb(reverbSimple.get(), type == ReverbType::simple, settings,
                {{ReverbSettingType::dryWet, &graph::SystemReverb::setDryWetMix}});
    applyReverb(reverb2.get(), type == ReverbType::reverb2, settings,
                {{ReverbSettingType::decayNyquist, &OVBasePackage::Reverb2::setDecayTimeAtNyquist},
                 {ReverbSettingType::decay0Hz, &OVBasePackage::Reverb2::setDecayTimeAt0Hz},
                 {ReverbSettingType::dryWet, &OVBasePackage::Reverb2::setDryWetMix}});
    applyReverb(reverbCostello.get(), type == ReverbType::costello, settings,
                {{ReverbSettingType::feedback, &graph::CostelloReverb::setFeedback},
                 {ReverbSettingType::cutOffFrequency, &graph::CostelloReverb::setCutoffFrequency}});
    applyReverb(
        reverbFF.get(), type == ReverbType::flatfrequency, settings,
        {{ReverbSettingType::reverbDuration, &graph::FlatFrequencyResponseReverb::setReverbDuration}});
}

// ---------------------------------------------------------------------------------------------------------
// Recording

QString OVAudioEngine::recordingsDirectory()
{
    // The recorder's writer makes it as it makes each file: the caller never waits on the disk.
    return platform::AppPaths::documentsPath() + QStringLiteral("/recordings");
}

QString OVAudioEngine::uniqueFileName(const QString& base, int index, const QString& fileExtension)
{
    return conversions_->uniqueFileName(base, index, fileExtension);
}

void OVAudioEngine::whenConversionsEnd(std::chrono::milliseconds bound,
                                       std::function<void(bool allEnded)> done)
{
    conversions_->whenAllEnded(bound, std::move(done));
}

QDateTime OVAudioEngine::now() const
{
    return parts_.now();
}

void OVAudioEngine::beginRecording(std::function<void(bool started, const QString& reason)> answered)
{
    if (!recorder) {
        answered(false, QStringLiteral("there is no recorder"));
        return;
    }
    std::string error;
    if (!recorder->reset(error) || !recorder->record(error)) {
        answered(false, QString::fromStdString(error));
        return;
    }
    const std::string file = recorder->audioFile().value_or(std::string());
    answerStart(true, {}); // an earlier start still unanswered (its recording is over by now)
    unansweredFile_ = file;
    startAnswer_ = std::move(answered);
    auto* poll = new QTimer(context_.get());
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, waited, file] {
        if (unansweredFile_ != file || !recorder || recorder->audioFile() != file) {
            poll->deleteLater(); // answered already (the recording ended or another began)
            return;
        }
        const std::optional<bool> opened = recorder->fileOpened();
        if (!opened && waited->elapsed() < kRecordingAnswerMs)
            return;
        poll->deleteLater();
        if (opened == false) {
            const QString reason = QString::fromStdString(recorder->lastError());
            recorder->dropFile();
            answerStart(false, reason);
            return;
        }
        answerStart(true, {});
    });
    poll->start(5);
}

void OVAudioEngine::answerStart(bool started, const QString& reason)
{
    unansweredFile_.clear();
    if (auto answer = std::exchange(startAnswer_, nullptr))
        answer(started, reason);
}

void OVAudioEngine::finishRecording(std::function<void()> completion)
{
    // The recording ends here, before anything else: which names the documents folder holds is the
    // conversion's worker to find out (the disk may not answer for a while).
    if (recorder)
        recorder->stop();
    convertRecording(datedBaseName(now()) + QStringLiteral(".m4a"), std::move(completion));
}

void OVAudioEngine::convertRecording(const QString& fileName, std::function<void()> completion)
{
    if (!recorder) {
        post(std::move(completion)); // the caller's completion always runs
        return;
    }
    // A recording ended before the writer answered its start has started all the same, as said first.
    if (!unansweredFile_.empty() && recorder->audioFile() == unansweredFile_)
        answerStart(true, {});
    // Stopping never waits on the disk: the recorder finishes its file in the background, and the
    // conversion waits for that on its own thread.
    recorder->stop();
    const auto file = recorder->audioFile();
    if (!file || conversions_->isHandedOver(QString::fromStdString(*file))) {
        notifySubscribers(AudioEngineEvent::stopRecording);
        post(std::move(completion));
        return;
    }
    if (recorder->recordedDuration() <= 0.0) {
        // No audio reached the file (a start and a stop at once, or a file that could not be written from
        // its first frame): there is no recording to keep.
        Console::print(QStringLiteral("The recording holds no audio; nothing kept"));
        recorder->dropFile();
        notifySubscribers(AudioEngineEvent::stopRecording);
        post(std::move(completion));
        return;
    }
    // From here the raw file belongs to the conversion: no reset or rebuild of the recorder deletes it.
    recorder->releaseFile(*file);
    conversions_->start(QString::fromStdString(*file), fileName, std::move(completion),
                        recorder->finishedWait(*file));
    notifySubscribers(AudioEngineEvent::stopRecording);
}

OVAudioEngine::RecordingProblem OVAudioEngine::takeRecordingProblem(QString& detail)
{
    if (const auto file = recorder ? recorder->audioFile() : std::nullopt;
        file && recorder->overflowed() && QString::fromStdString(*file) != overflowSaid_) {
        // The disk took nothing for as long as the memory holds: the recording ends as STOP ends it, with
        // everything up to the overflow (unless STOP came first), and the gap at its end is said once.
        overflowSaid_ = QString::fromStdString(*file);
        const double held = recorder->memorySeconds();
        if (recorder->isRecording())
            finishRecording([] {});
        const double lost = recorder->lostSeconds(); // final now that it has stopped
        detail = QString::number(lost, 'f', 2);
        Console::print(QStringLiteral("Recording stopped: the recordings disk took no audio for %1 s; the "
                                      "last %2 s were not recorded, everything before is kept")
                           .arg(QString::number(held, 'f', 0), detail));
        return RecordingProblem::diskTooSlow;
    }
    if (recorder && recorder->isRecording() && recorder->audioFile() != unansweredFile_) {
        const std::string error = recorder->lastError();
        if (!error.empty()) {
            // Frames past the failure have nowhere to go: what was written is ended and converted (or kept
            // for the next start, when even that finds no room).
            const bool full = recorder->outOfSpace();
            detail = QString::fromStdString(error);
            Console::print({QStringLiteral("Recording stopped, its file cannot be written:"), detail});
            if (const auto file = recorder->audioFile(); full && file)
                spaceProblemSaid_.append(QString::fromStdString(*file));
            finishRecording([] {});
            return full ? RecordingProblem::notEnoughSpace : RecordingProblem::writeFailed;
        }
    }
    bool unsaid = false;
    for (const QString& raw : conversions_->takeKeptForLackOfSpace())
        unsaid = !spaceProblemSaid_.removeOne(raw) || unsaid;
    return unsaid ? RecordingProblem::notEnoughSpace : RecordingProblem::none;
}

// ---------------------------------------------------------------------------------------------------------
// Session

void OVAudioEngine::setupSession()
{
    Console::print(QStringLiteral("Setup session"));
    Settings::setBufferLength(Settings::kShortest);
    QString error;
    const auto requestCategory = [&] {
        return session->setCategory(audio::SessionCategory::PlayAndRecord, audio::SessionMode::Default,
                                    kCategoryOptions, error) &&
               session->setPreferredIOBufferDuration(Settings::ioBufferDuration(), error) &&
               session->setActive(true, error);
    };
    bool ok = session != nullptr;
    if (enableDeviceMic_) {
        ok = ok && requestCategory() && session->setMode(audio::SessionMode::VideoRecording, error);
        if (ok)
            Console::print(QStringLiteral("Configuring session with internal mic"));
    } else {
        Console::print(QStringLiteral("Configuring session default"));
        ok = ok && requestCategory() && session->setMode(audio::SessionMode::Default, error);
    }
    if (!ok)
        Console::log(QStringLiteral("Could not set session category."));
    reapplyPreferredInput();
    if (const auto rate = inputSampleRate())
        Settings::setSampleRate(*rate);
    Console::print({QStringLiteral("Input sample rate: "), formatNumber(Settings::sampleRate())});
}

void OVAudioEngine::reapplyPreferredInput()
{
    if (!session || preferredInputUid_.isEmpty())
        return;
    const auto current = session->preferredInput();
    if (current && current->uid == preferredInputUid_)
        return;
    const auto inputs = session->availableInputs();
    const bool present = std::any_of(inputs.begin(), inputs.end(), [this](const audio::AudioPort& p) {
        return p.uid == preferredInputUid_;
    });
    if (present)
        preferInput(preferredInputUid_, preferredDataSource_, [](bool ok, const QString& error) {
            if (!ok)
                Console::print({QStringLiteral("Could not set the preferred input:"), error});
        });
}

void OVAudioEngine::setPreferredInput(const audio::AudioPort& input,
                                      std::function<void(bool ok, const QString& error)> answered)
{
    if (!session) {
        answered(false, QStringLiteral("no audio session"));
        return;
    }
    const QString dataSource =
        input.dataSources.empty()
            ? QString()
            : (input.selectedDataSource.isEmpty() ? input.dataSources.front() : input.selectedDataSource);
    preferInput(
        input.uid, dataSource,
        [this, uid = input.uid, dataSource, answered = std::move(answered)](bool ok, const QString& error) {
            if (ok) {
                preferredInputUid_ = uid;
                preferredDataSource_ = dataSource;
            }
            answered(ok, error);
        });
}

void OVAudioEngine::preferInput(const QString& uid, const QString& dataSource,
                                std::function<void(bool ok, const QString& error)> answered)
{
    std::function<bool(QString&)> call;
    QString error;
    if (!session->preferredInputCall(uid, dataSource, call, error)) {
        answered(false, error);
        return;
    }
    struct Result
    {
        bool ok = false;
        QString error;
    };
    auto result = std::make_shared<Result>();
    const auto answer = whileAlive([this, result, uid, answered = std::move(answered)] {
        if (result->ok)
            session->preferredInputTaken(uid);
        answered(result->ok, result->error);
    });
    if (!control_) {
        result->ok = call(result->error);
        answer();
        return;
    }
    // The session is held until its server has answered.
    control_->run([call, result, keep = session](audio::AudioDevice&) { result->ok = call(result->error); },
                  answer);
}

void OVAudioEngine::activateSession()
{
    Console::print(QStringLiteral("Activate session"));
    QString error = QStringLiteral("no audio session");
    if (!session || !session->setPreferredSampleRate(Settings::sampleRate(), error) ||
        !session->setActive(true, error))
        Console::print(QStringLiteral("AVAudioSession setup error: ") + error);
}

void OVAudioEngine::registerNotifications()
{
    if (!session)
        return;
    QObject::connect(session.get(), &audio::AudioSession::interruption, context_.get(),
                     [this](audio::InterruptionType type) { handleInterruption(type); });
    QObject::connect(session.get(), &audio::AudioSession::routeChanged, context_.get(),
                     [this](audio::RouteChangeReason) { handleRouteChange(); });
}

void OVAudioEngine::handleInterruption(audio::InterruptionType type)
{
    switch (type) {
    case audio::InterruptionType::Began: {
        Console::print(QStringLiteral("Handling interrupt began"));
        QString ignored;
        if (session)
            session->setActive(false, ignored);
        break;
    }
    case audio::InterruptionType::Ended:
        Console::print(QStringLiteral("Handling interrupt ended"));
        setupSession();
        activateSession();
        break;
    }
}

void OVAudioEngine::handleRouteChange()
{
    manager->inputsChanged(); // before anything below asks whether there is an input
    manager->lookAtInputs(whileAlive([this] { afterRouteChange(); }));
}

void OVAudioEngine::afterRouteChange()
{
    float volume = micSilencer->volume();
    const double current = Settings::sampleRate();
    const auto inputRate = inputSampleRate();
    const double input = inputRate.value_or(current);
    Console::print(
        {QStringLiteral("ROUTE CHANGED"), formatNumber(current), formatNumber(input), formatNumber(volume)});

    // The headphones in use went away while listening: at up to 200× gain the speaker would howl.
    const bool headphonesNow = headphonesConnected();
    const bool lostHeadphones =
        isListening() && headphonesInUse_ && !headphonesNow && !listenWithoutHeadphones;
    headphonesInUse_ = headphonesNow;
    if (lostHeadphones) {
        Console::print(QStringLiteral("Headphones removed: stop listening"));
        stopListening(true);
        micSilencer->setVolume(0.0f);
        volume = 0.0f;
    }

    if (inputRate && !platform::dsp::exactlyEqual(current, input)) {
        Settings::setSampleRate(input);
        if (isLoaded) {
            if (micSilencer->volume() > 0.0f) {
                const QString rate = QString::number(std::lround(input));
                rateChangeNotice_ =
                    recorder && recorder->isRecording()
                        ? QStringLiteral("The microphone changed its sample rate to %1 Hz, so Aurivander set "
                                         "up its sound anew: listening and the recording stopped. The "
                                         "recording is kept in your recordings. Start listening again when "
                                         "you are ready.")
                              .arg(rate)
                        : QStringLiteral("The microphone changed its sample rate to %1 Hz, so Aurivander set "
                                         "up its sound anew and listening stopped. Start listening again "
                                         "when you are ready.")
                              .arg(rate);
                Console::print(QStringLiteral("Stop Spying"));
                if (tracker)
                    tracker->stop();
                stopListening(true);
            }
            rebuild();
        }
        Console::print(QStringLiteral("Updated sample rate"));
    }
    micSilencer->setVolume(volume);
    matchDeviceToWork();
    notifySubscribers(AudioEngineEvent::routingChanged);
}

void OVAudioEngine::pollDevice()
{
    if (!control_ || pollPending_)
        return; // the last look is still under way: its answer comes first
    pollPending_ = true;
    auto look = std::make_shared<DeviceLook>();
    control_->run(
        [look](audio::AudioDevice& device) {
            for (auto notice = device.takeNotice(); notice != audio::DeviceNotice::None;
                 notice = device.takeNotice())
                look->notices.push_back(notice);
            look->open = device.isOpen();
            look->granted = device.granted();
            look->inputSuspended = device.isSuspended(audio::DeviceSide::Input);
            look->outputSuspended = device.isSuspended(audio::DeviceSide::Output);
            look->lostInput = device.lostInputCount();
        },
        whileAlive([this, look] {
            pollPending_ = false;
            tookLook(*look);
        }));
}

void OVAudioEngine::tookLook(const DeviceLook& look)
{
    // A change of buffers is told against the figure shown until now: between changes the figure also
    // follows what the server holds for the streams.
    shownLatencySeconds_ = latencySeconds();
    if (control_->known().open && look.open)
        control_->known().granted = look.granted;
    for (const audio::DeviceNotice notice : look.notices)
        handleDeviceNotice(notice, look);
    checkFlow(look);
    matchDeviceToWork();
    // Capture the server itself lost is never spliced over silently: a recording running through it says so.
    const std::uint64_t lost = look.lostInput;
    if (lost > lostInputSeen_ && recorder && recorder->isRecording())
        Console::print(
            QStringLiteral("The sound server lost captured audio while recording (%1 times so far)")
                .arg(lost));
    lostInputSeen_ = lost;
}

double OVAudioEngine::latencySeconds() const
{
    if (!control_ || !control_->known().open)
        return 0.0;
    const audio::GrantedFormat& granted = control_->known().granted;
    const auto possible = [](double seconds) {
        return std::isfinite(seconds) && seconds >= 0.0 && seconds <= kMaxKnownLatencySeconds;
    };
    if (!possible(granted.inputLatencySeconds) || !possible(granted.outputLatencySeconds))
        return 0.0;
    return granted.inputLatencySeconds + granted.outputLatencySeconds;
}

bool OVAudioEngine::deviceSettling() const
{
    const bool work = isListening() || (recorder && recorder->isRecording());
    const bool toPause = isLoaded && !work && manager->isRunning() && parts_.device->pausesAtRest();
    return toPause || deviceBusy();
}

bool OVAudioEngine::deviceUnanswered() const
{
    const auto since = control_ ? control_->waitingSince() : std::nullopt;
    return since &&
           std::chrono::steady_clock::now() - *since > std::chrono::duration<double>(kUnansweredSeconds);
}

void OVAudioEngine::handleDeviceNotice(audio::DeviceNotice notice, const DeviceLook& look)
{
    switch (notice) {
    case audio::DeviceNotice::None:
        break;
    case audio::DeviceNotice::Lost:
        Console::print(QStringLiteral("Audio device lost: stop listening"));
        forgetSilence();
        deviceProblem_ = QStringLiteral("The sound system stopped (the audio server or device went away). "
                                        "Listening has stopped; start it again once sound is back.");
        if (isListening())
            stopListening(true);
        tearDown(); // the lost stream is closed; a later set-up opens a new one
        break;
    case audio::DeviceNotice::InterruptionBegan:
        handleInterruption(audio::InterruptionType::Began);
        break;
    case audio::DeviceNotice::InterruptionEnded:
        handleInterruption(audio::InterruptionType::Ended);
        break;
    case audio::DeviceNotice::FormatChanged: {
        // A new period needs nothing (the render takes any block); a new rate needs a plan prepared for it.
        const double rate = look.granted.sampleRate;
        if (rate > 0.0 && !platform::dsp::exactlyEqual(rate, Settings::sampleRate())) {
            Console::print({QStringLiteral("Device rate changed"), formatNumber(rate)});
            Settings::setSampleRate(rate);
            if (isLoaded) {
                const bool wasListening = isListening();
                if (recorder && recorder->isRecording()) {
                    // The recording ends here, as STOP ends it; listening goes on over the new graph (ending
                    // it with the recording's conversion would silence the new graph long after it started).
                    rateChangeNotice_ =
                        QStringLiteral("The sound device changed its sample rate to %1 Hz, so Aurivander set "
                                       "up its sound anew and the recording stopped. The recording is kept "
                                       "in your recordings; listening goes on.")
                            .arg(std::lround(rate));
                    finishRecording([] {});
                }
                if (wasListening)
                    stopListening(false);
                rebuild([this, wasListening](bool loaded) {
                    if (wasListening && loaded)
                        startListening(false);
                });
            }
        }
        break;
    }
    case audio::DeviceNotice::Stalled:
        // One late request or a stream being set up again says this too: checkFlow() decides what to tell.
        Console::log(QStringLiteral("No frames flow from the audio device"));
        stalled_ = true;
        break;
    case audio::DeviceNotice::Flowing:
        Console::log(QStringLiteral("Frames flow from the audio device again"));
        stalled_ = false;
        forgetSilence();
        break;
    case audio::DeviceNotice::BufferChanged: {
        const double latency = latencySeconds();
        if (latency <= 0.0) {
            // Whether it grew or shrank cannot be told from a figure the device cannot know: nothing is
            // shown for it, and the notice stays as it was.
            Console::print(QStringLiteral("The buffer changed, latency unknown"));
            break;
        }
        const auto ms = QString::number(std::lround(latency * 1000.0));
        // The buffer grows by itself when the sound breaks up; that matters to the user (and is said) only
        // while they listen.
        if (latency > shownLatencySeconds_ && isListening()) {
            Console::print(
                {QStringLiteral("Sound broke up: the buffer grew, latency"), ms, QStringLiteral("ms")});
            // Said once: the growths of one busy spell update the figure, and do not keep it up longer.
            const double now = parts_.flowClock();
            if (soundNotice().isEmpty())
                soundNoticeSince_ = now;
            soundNotice_ = QStringLiteral("The sound broke up while the computer was busy. Aurivander now "
                                          "buffers more to keep every sound: latency %1 ms.")
                               .arg(ms);
        } else if (latency > shownLatencySeconds_) {
            Console::print({QStringLiteral("The buffer grew, latency"), ms, QStringLiteral("ms")});
        } else {
            Console::print(
                {QStringLiteral("Quiet spell: the buffer shrank, latency"), ms, QStringLiteral("ms")});
            soundNotice_.clear();
        }
        shownLatencySeconds_ = latency;
        break;
    }
    }
}

QString OVAudioEngine::soundNotice() const
{
    if (soundNotice_.isEmpty() || parts_.flowClock() - soundNoticeSince_ >= kSoundNoticeSeconds)
        return {};
    return soundNotice_;
}

void OVAudioEngine::checkFlow(const DeviceLook& look)
{
    // Missing sound matters to the user only while they listen or record: at rest nothing is to be heard.
    const bool heard = isListening() || (recorder && recorder->isRecording());
    if (!stalled_ || !heard) {
        forgetSilence();
        return;
    }
    const double now = parts_.flowClock();
    if (!silentSince_) {
        silentSince_ = now;
        return;
    }
    if (silenceTold_ || !deviceProblem_.isEmpty() || now - *silentSince_ < kSilenceToldSeconds)
        return;
    Console::print(QStringLiteral("No sound flows from the audio device"));
    // The device that stopped is named: a suspended microphone asks for another remedy than suspended
    // headphones.
    const bool input = look.inputSuspended;
    const bool output = look.outputSuspended;
    if (input && output)
        deviceProblem_ = QStringLiteral("No sound is coming from the microphone or reaching the headphones: "
                                        "the sound system suspended both the input and the output device.");
    else if (input)
        deviceProblem_ = QStringLiteral("No sound is coming from the microphone: the sound system suspended "
                                        "the input device.");
    else if (output)
        deviceProblem_ = QStringLiteral("No sound is coming through the headphones: the sound system "
                                        "suspended the output device.");
    else
        deviceProblem_ = QStringLiteral("No sound is coming from the sound system: the audio server sends "
                                        "no frames.");
    silenceTold_ = true;
}

void OVAudioEngine::forgetSilence()
{
    silentSince_.reset();
    if (!silenceTold_)
        return;
    silenceTold_ = false;
    deviceProblem_.clear();
}

bool OVAudioEngine::isHeadphonePort(const audio::AudioPort& port)
{
    return audio::isHeadphonePort(port);
}

bool OVAudioEngine::isBluetoothConnected() const
{
    return session && audio::isBluetoothConnected(session->currentRoute());
}

bool OVAudioEngine::headphonesConnected() const
{
    return session && audio::headphonesConnected(session->currentRoute());
}

std::vector<audio::AudioPort> OVAudioEngine::availableInputs() const
{
    return session ? session->availableInputs() : std::vector<audio::AudioPort>{};
}

// ---------------------------------------------------------------------------------------------------------
// Events

void OVAudioEngine::subscribe(AudioEngineEvent event, const QString& subscriberId,
                              std::function<void()> handler)
{
    events_.subscribe(event, subscriberId, std::move(handler));
}

void OVAudioEngine::notifySubscribers(AudioEngineEvent event)
{
    events_.publish(event);
}

void OVAudioEngine::callSubscribers(AudioEngineEvent event)
{
    events_.deliver(event);
}

} // namespace Aurivander
