// Runs the listening engine over the offline device exactly as the main screen drives it, with a WAV file as
// the microphone, and writes what the output carries. With --record it records as the record button does and
// prints the finished recording's path on the last line once the conversion has completed.
#include "engine/audio_engine_filter.h"
#include "engine/ov_audio_engine.h"
#include "engine/recording.h"
#include "engine/space.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/audio/fake_audio_session.h"
#include "platform/audio/held_device.h"
#include "platform/audio/offline_device.h"
#include "platform/core/app_paths.h"
#include "platform/core/console.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <optional>

using namespace Aurivander;
namespace audio = platform::audio;

namespace {

// Printed to stderr whenever parse rejects the command line, and main then exits with status 2.
const char* const kUsage =
    "usage: listen_offline --in IN.wav --out OUT.wav [--gain L,R] [--voice on|off] "
    "[--band INDEX:FREQ_HZ:Q:GAIN_DB[:off]]... [--space IDENTIFIER[:STRENGTH]] [--record SECONDS]\n";

struct Band
{
    // parse accepts only 1 to 6, so main can use index - 1 directly into the six bands.
    int index = 0; // 1–6
    double frequency = 0, q = 0, gainDb = 0;
    bool enabled = true;
};

struct Options
{
    // The defaults hold when a flag is absent; strength 3 is used only if --space names no
    // strength, and a recordSeconds of 0 means no recording, so the whole input is rendered.
    QString in, out;
    double left = 1.0, right = 1.0;
    bool voice = false;
    std::vector<Band> bands;
    std::optional<QString> space;
    int strength = 3;
    double recordSeconds = 0.0;
};

// Text that does not parse is rejected, and so is a value that parses but is infinite or NaN; the
// two cases look the same to callers.
std::optional<double> number(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// "none" is accepted without being listed; main then finds no matching space and keeps NoSpace.
bool knownSpace(const QString& identifier)
{
    if (identifier == QStringLiteral("none"))
        return true;
    for (const auto& space : SpaceManager::shared().spaces)
        if (space->identifier == identifier)
            return true;
    return false;
}

// Index 0 is the program name, and every flag takes exactly one value. A flag that repeats keeps
// its last value, except --band, which appends. Any unknown flag or malformed value rejects the
// whole line.
std::optional<Options> parse(const QStringList& args)
{
    Options o;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& flag = args[i];
        // A flag in the last position has no value, so the line is rejected rather than read out
        // of range.
        if (i + 1 >= args.size())
            return std::nullopt;
        const QString value = args[++i];
        if (flag == QStringLiteral("--in")) {
            o.in = value;
        } else if (flag == QStringLiteral("--out")) {
            o.out = value;
        } else if (flag == QStringLiteral("--gain")) {
            const QStringList parts = value.split(QLatin1Char(','));
            const auto l = parts.size() == 2 ? number(parts[0]) : std::nullopt;
            const auto r = parts.size() == 2 ? number(parts[1]) : std::nullopt;
            if (!l || !r || *l < 0 || *r < 0)
                return std::nullopt;
            o.left = *l;
            o.right = *r;
        } else if (flag == QStringLiteral("--voice")) {
            if (value != QStringLiteral("on") && value != QStringLiteral("off"))
                return std::nullopt;
            o.voice = value == QStringLiteral("on");
        } else if (flag == QStringLiteral("--band")) {
            const QStringList parts = value.split(QLatin1Char(':'));
            // Four parts give an enabled band, and a fifth part must be exactly "off". For
            // example, "3:1000:0.7:-6:off" gives band 3 at 1000 Hz, Q 0.7 and -6 dB, disabled.
            if (parts.size() != 4 && !(parts.size() == 5 && parts[4] == QStringLiteral("off")))
                return std::nullopt;
            bool ok = false;
            Band band;
            band.index = parts[0].toInt(&ok);
            const auto f = number(parts[1]), q = number(parts[2]), g = number(parts[3]);
            // Frequency, Q and gain are only required to be finite; their ranges are left to the
            // engine.
            if (!ok || band.index < 1 || band.index > 6 || !f || !q || !g)
                return std::nullopt;
            band.frequency = *f;
            band.q = *q;
            band.gainDb = *g;
            band.enabled = parts.size() == 4;
            o.bands.push_back(band);
        } else if (flag == QStringLiteral("--space")) {
            const QStringList parts = value.split(QLatin1Char(':'));
            // "IDENTIFIER:STRENGTH" splits into at most two parts, and the identifier must be
            // known before the strength is read.
            if (parts.size() > 2 || !knownSpace(parts[0]))
                return std::nullopt;
            o.space = parts[0];
            if (parts.size() == 2) {
                bool ok = false;
                o.strength = parts[1].toInt(&ok);
                if (!ok)
                    return std::nullopt;
            }
        } else if (flag == QStringLiteral("--record")) {
            const auto seconds = number(value);
            if (!seconds || *seconds <= 0)
                return std::nullopt;
            o.recordSeconds = *seconds;
        } else {
            return std::nullopt;
        }
    }
    // Both --in and --out are required; every other option has a default.
    if (o.in.isEmpty() || o.out.isEmpty())
        return std::nullopt;
    return o;
}

// Runtime failures exit with 1, which keeps them apart from usage errors, which exit with 2.
int fail(const std::string& message)
{
    std::fprintf(stderr, "listen_offline: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto options = parse(app.arguments());
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The engine's own lines would mix with the result; only the recording's path is printed.
    platform::Console::setSink([](platform::Console::Kind, const QString&) {});

    audio::CodecFileFactory files;
    std::string error;
    auto reader = files.openReader(options->in.toStdString(), error);
    if (!reader)
        return fail(error);
    // When recording, the run length comes from seconds times the input's rate, rounded. For
    // example, 2.5 s at 44100 Hz gives 110250 frames. Otherwise the input's full length is used.
    const double rate = reader->format().sampleRate;
    const std::int64_t frames = options->recordSeconds > 0
                                    ? static_cast<std::int64_t>(std::llround(options->recordSeconds * rate))
                                    : reader->lengthFrames();

    // The output goes to the file block by block as it is rendered.
    std::shared_ptr<platform::graph::AudioFileWriter> writer =
        files.createWriter(options->out.toStdString(), {rate, 2}, error);
    if (!writer)
        return fail(error);
    // The offline device takes its microphone from the reader and sends each rendered block to the
    // writer.
    auto offline = std::make_shared<audio::OfflineDevice>();
    offline->setReader(std::move(reader));
    offline->setOutputWriter(writer);
    offline->setLength(frames);
    // The session asks for 32-frame periods, as on a live device; offline, whole 512-frame blocks (the
    // graph's own chunk) give the same samples with less overhead per frame.
    offline->setBlockSizes({512});
    // The engine gets the held device, and nothing renders until release() below. By then the EQ,
    // voice filter, space, gains and recorder are all in place for the first frame.
    auto device = std::make_shared<audio::HeldDevice>(offline);
    auto session = audio::FakeAudioSession::withHeadphones(rate);
    OVAudioEngine engine({device, session, {}, {}, {}});

    // As the main screen: session, graph, listening, the six bands, the voice switch, the space, the gains.
    engine.setupSession();
    engine.setupAudioGraph();
    // A graph that failed to load cannot render, so the run stops before listening starts.
    if (!engine.isLoaded)
        return fail("the audio graph did not start");
    engine.startListening(true);
    auto bands = makeCustomEqualiserBands();
    for (auto& band : bands) { // a fresh install's bands, whatever this user has stored
        band.frequency = band.defaultFrequency;
        band.gain = band.defaultGain;
        band.q = band.defaultQ;
        band.isEnabled = true;
    }
    // The requested bands overwrite the defaults in order, so if one index is given twice, the
    // later one wins.
    for (const Band& b : options->bands) {
        auto& band = bands[static_cast<std::size_t>(b.index - 1)];
        band.frequency = b.frequency;
        band.q = b.q;
        band.gain = b.gainDb;
        band.isEnabled = b.enabled;
    }
    engine.applyEQ(bands);
    engine.setEnableVoiceFilter(options->voice);
    if (options->space) {
        // This stays NoSpace unless a listed space has the requested identifier.
        std::shared_ptr<Space> space = std::make_shared<NoSpace>();
        for (const auto& s : SpaceManager::shared().spaces)
            if (s->identifier == *options->space)
                space = s;
        // The strength is applied to the space before it is activated, so activation uses the
        // adjusted settings.
        space->strength = options->strength;
        space->applyStrength();
        engine.activateSpace(*space);
    }
    // Both the engine's stored gains and the booster's live gains are set, the latter as float.
    engine.leftVolumeGain = options->left;
    engine.rightVolumeGain = options->right;
    engine.booster->setLeftGain(static_cast<float>(options->left));
    engine.booster->setRightGain(static_cast<float>(options->right));

    const bool recording = options->recordSeconds > 0;
    if (recording) {
        // A missing recorder, a failed reset or a failed record all end the run. The message
        // carries whichever error was filled in.
        if (!engine.recorder || !engine.recorder->reset(error) || !engine.recorder->record(error))
            return fail("cannot record: " + error);
        // Subscribers are told that recording began, as they are for the record button.
        engine.notifySubscribers(AudioEngineEvent::startRecording);
    }

    if (!device->release(error))
        return fail(error);
    // This blocks until the offline device has rendered all frames, for at most a day. Only after
    // that is a write error checked.
    offline->waitUntilDone(24 * 3600.0);
    if (const std::string failed = offline->writeError(); !failed.empty())
        return fail(failed);

    if (recording) {
        // The name is built from the current time and made unique with the m4a extension, inside
        // the documents folder that is used below.
        const QString name =
            engine.uniqueFileName(datedBaseName(QDateTime::currentDateTime()), 0, QStringLiteral("m4a"));
        // The callback quits the event loop, so exec() returns only once the conversion has
        // reported completion.
        engine.convertRecording(name, [&] { app.quit(); });
        app.exec();
        QString path = platform::AppPaths::documents() + QLatin1Char('/') + name;
        if (!QFile::exists(path))
            path.replace(QStringLiteral(".m4a"), QStringLiteral(".caf")); // the conversion failed: kept raw
        std::printf("%s\n", path.toLocal8Bit().constData());
    }
    // The engine is torn down on success only; the failure paths return early.
    engine.tearDown();
    return 0;
}
