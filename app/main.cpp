#include "app/FormCanComport.h"
#include "app/SignalBridge.h"
#include "nav/GPSClock.h"

#include <QApplication>
#include <QThread>

#include <clocale>
#include <cstring>
#include <memory>

using namespace orv;

int main(int argc, char** argv)
{
    // "--screenshot DIR": every page at every screen layout to PNG files,
    // without a display and without touching any hardware.
    QString screenshotDir;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0)
            screenshotDir = QString::fromLocal8Bit(argv[i + 1]);
    if (!screenshotDir.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The windowing library takes the locale from the environment; numbers in
    // INI files, logs and sentences always use a period.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Orvane Controller"));

    TSignalBridge signalBridge;
    // Waits on the main thread keep windows, timers and the link's requests
    // served, and end at once when the application is asked to stop.
    TGPSClock::SetPumpHook([] {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (TSignalBridge::Terminating())
            return true;
        QThread::usleep(200);
        return false;
    });

    if (!screenshotDir.isEmpty()) {
        TFormCanComport shots(QCoreApplication::arguments());
        const bool ok = shots.RenderScreenshots(screenshotDir);
        TGPSClock::SetPumpHook(nullptr);
        return ok ? 0 : 1;
    }

    auto form = std::make_unique<TFormCanComport>(QCoreApplication::arguments());
    QObject::connect(&signalBridge, &TSignalBridge::terminationRequested, &app, [] { QCoreApplication::quit(); });
    form->show();
    const int rc = app.exec();
    // A termination signal leaves the loop with the handlers unwound; the
    // shutdown actions run here, then the window releases everything.
    form->ShutdownPath();
    form.reset();
    TGPSClock::SetPumpHook(nullptr);
    return rc;
}
