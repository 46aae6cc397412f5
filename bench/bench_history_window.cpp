// Opening the window "История поверок" offscreen on a register of 10 000 instruments, each with a
// verification of 10 points (a third of them due within the month): the window made, shown and
// filled (the register, the due list, the equipment) and painted once. The figure is the median of
// the repetitions; the register is built once, before the timing, through the history store.
#include "history/store.h"
#include "history/ui/historymodels.h"
#include "history/ui/historysession.h"
#include "history/ui/historywindow.h"
#include "platform/messageservice.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kInstruments = 10000;

struct Register {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/bench_history_window-XXXXXX")};
    history::Target target;

    Register()
    {
        target.file = dir.filePath(QStringLiteral("history.sqlite"));
        history::Result r;
        auto store = history::HistoryStore::Open(target, &r);
        if (!store) {
            std::fprintf(stderr, "%s\n", qPrintable(r.message));
            return;
        }
        const history::Actor actor = history::CurrentActor(QStringLiteral("bench"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int n = 0; n < kInstruments; ++n) {
            history::Instrument i;
            i.serial = QStringLiteral("S-%1").arg(n, 6, 10, QLatin1Char('0'));
            i.type = n % 2 ? QStringLiteral("ДД-150") : QStringLiteral("ДИ-20");
            i.kind = history::InstrumentKind(n % 3);
            i.owner = QStringLiteral("Цех %1").arg(n % 12);
            i.rangeHigh = 1.6;
            i.unit = QStringLiteral("МПа");
            if (!store->AddInstrument(i, actor).ok()) return;
            history::Event e;
            e.instrumentId = i.id;
            e.performedUtc = now.addDays(-(n % 400)); // spread over the interval: some due, some overdue
            e.passed = true;
            for (int p = 0; p < 10; ++p) {
                history::Point pt;
                pt.reference = 0.16 * p;
                pt.error = 0.01 * (p % 5);
                pt.tolerance = 0.25;
                pt.pass = true;
                pt.errorUnit = QStringLiteral("%");
                e.points.push_back(pt);
            }
            if (!store->RecordEvent(e, actor).ok()) return;
        }
    }
};

Register& TheRegister()
{
    static Register r;
    return r;
}

void BM_OpenRegisterWindow(benchmark::State& state)
{
    Register& reg = TheRegister();
    platform::RecordingMessageService messages;
    platform::SetMessageService(&messages);
    for (auto _ : state) {
        history::THistorySession session(reg.dir.path());
        session.SetTarget(reg.target);
        history::TForm_History window(session, {});
        window.show(); // reads the register, the due list and the equipment
        QApplication::processEvents();
        benchmark::DoNotOptimize(window.InstrumentsModel()->rowCount());
        if (window.InstrumentsModel()->rowCount() != kInstruments) state.SkipWithError("register incomplete");
    }
    platform::SetMessageService(nullptr);
}
BENCHMARK(BM_OpenRegisterWindow)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace
