// transcribe_probe --base-url URL --key-file FILE --lang L [--app-id ID] [--profile-id ID] AUDIO
// Runs one transcription and prints "success=… credits=… text=… error=…". The key is read from a file so that
// it stays out of the process list and the shell history. Without --profile-id the app's stored identifier is
// used (made on first use).

#include "export/transcription_backend.h"
#include "export/transcription_generator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using OVBasePackage::OVTranscriptionGenerator;
using OVBasePackage::TranscriptionBackend;

namespace {

// Writes one line as UTF-8 and flushes at once, so a process reading the pipe gets the result line
// as soon as it is printed, not when the probe exits.
void printLine(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// An absent text or error prints as "-", so each of the four fields always has a value; a present
// but empty string prints as nothing after its "=".
QString orDash(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("-");
}

} // namespace

int main(int argc, char** argv)
{
    // The application object has to exist before the parser processes it, and its event loop is
    // what the generator's progress and completion callbacks run on.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs one transcription against a backend."));
    parser.addHelpOption();
    const QCommandLineOption baseUrl(QStringLiteral("base-url"), QStringLiteral("Backend base URL."),
                                     QStringLiteral("URL"));
    const QCommandLineOption keyFile(QStringLiteral("key-file"),
                                     QStringLiteral("File holding the bearer key."), QStringLiteral("FILE"));
    const QCommandLineOption language(QStringLiteral("lang"), QStringLiteral("Language identifier."),
                                      QStringLiteral("L"), QStringLiteral("en"));
    const QCommandLineOption appId(QStringLiteral("app-id"), QStringLiteral("Calling app's identifier."),
                                   QStringLiteral("ID"), QStringLiteral("aurivander"));
    const QCommandLineOption profileId(QStringLiteral("profile-id"), QStringLiteral("User identifier."),
                                       QStringLiteral("ID"));
    parser.addOptions({baseUrl, keyFile, language, appId, profileId});
    parser.addPositionalArgument(QStringLiteral("AUDIO"), QStringLiteral("The audio file to transcribe."));
    // process() handles --help itself and stops the program on an unknown option, so the checks
    // below only see options that parsed.
    parser.process(app);
    // Exactly one audio path, a base URL and a key file are required. Without them the help goes
    // to stderr and the exit code is 2, the same as for an unreadable key file, which keeps 1 for
    // a failed transcription and 0 for success.
    if (parser.positionalArguments().size() != 1 || !parser.isSet(baseUrl) || !parser.isSet(keyFile)) {
        std::fputs(parser.helpText().toUtf8().constData(), stderr);
        return 2;
    }

    QFile file(parser.value(keyFile));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the key file: %s\n", file.errorString().toUtf8().constData());
        return 2;
    }
    // Trimming drops the newline or spaces a key file may end with, so they are not sent as part
    // of the key.
    const QString key = QString::fromUtf8(file.readAll()).trimmed();

    // The base URL is parsed in strict mode, so malformed text gives an invalid URL instead of
    // being silently corrected.
    OVTranscriptionGenerator generator(QUrl(parser.value(baseUrl), QUrl::StrictMode),
                                       OVBasePackage::TranscriptionTiming{});
    // Progress goes to stderr so stdout holds only the single result line.
    generator.progressHandler = [](double fraction) { std::fprintf(stderr, "progress %.3f\n", fraction); };
    // Stays 1 if the event loop ends without the completion callback having run.
    int exitCode = 1;
    // An explicit --profile-id wins; otherwise the backend's own identifier is used.
    generator.generate(parser.isSet(profileId) ? parser.value(profileId) : TranscriptionBackend::profileId(),
                       parser.value(appId), key, QUrl::fromLocalFile(parser.positionalArguments().first()),
                       parser.value(language),
                       [&](bool success, bool credits, const std::optional<QString>& text,
                           const std::optional<QString>& error) {
                           printLine(QStringLiteral("success=%1 credits=%2 text=%3 error=%4")
                                         .arg(success ? QStringLiteral("true") : QStringLiteral("false"),
                                              credits ? QStringLiteral("true") : QStringLiteral("false"),
                                              orDash(text), orDash(error)));
                           // Success is judged by the success flag alone; a reply with credits but
                           // no success still exits 1. quit() ends app.exec(), whose return is
                           // ignored in favour of this code.
                           exitCode = success ? 0 : 1;
                           app.quit();
                       });
    app.exec();
    return exitCode;
}
