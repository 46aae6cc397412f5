/*
 * Turns the history's enums into display text and builds the current Actor. Kind, stage and role
 * names come back through Name without translation, in Russian as the files keep them, while
 * StatusText passes its texts through platform::Tr. Each switch lists every enumerator, and a
 * value outside the enum gives an empty string.
 */
#include "history/types.h"

#include "platform/language.h"
#include "platform/system.h"

namespace history {
namespace {

// A name the files keep in Russian; the window shows it through platform::Tr().
QString Name(const char* russian)
{
    // Only converts the bytes from UTF-8; no translation happens here.
    return QString::fromUtf8(russian);
}

} // namespace

QString InstrumentKindText(InstrumentKind kind)
{
    switch (kind) {
    case InstrumentKind::PressureSensor: return Name(platform::Phrase("датчик давления"));
    case InstrumentKind::TemperatureSensor: return Name(platform::Phrase("датчик температуры"));
    case InstrumentKind::SecondaryInstrument: return Name(platform::Phrase("вторичный прибор"));
    }
    // Reached only by a value that is not an enumerator, which gets an empty name.
    return {};
}

QString StageText(Stage stage)
{
    switch (stage) {
    // A single run has no stage, shown as a dash.
    case Stage::Single: return QStringLiteral("—");
    case Stage::AsFound: return Name(platform::Phrase("до регулировки"));
    case Stage::AsLeft: return Name(platform::Phrase("после регулировки"));
    }
    return {};
}

QString EquipmentRoleText(EquipmentRole role)
{
    switch (role) {
    case EquipmentRole::Calibrator: return Name(platform::Phrase("калибратор"));
    case EquipmentRole::Reference: return Name(platform::Phrase("эталон"));
    case EquipmentRole::TemperatureCalibrator: return Name(platform::Phrase("калибратор температуры"));
    case EquipmentRole::Auxiliary: return Name(platform::Phrase("вспомогательное"));
    }
    return {};
}

Actor CurrentActor(const QString& typedName)
{
    // The OS user comes from the platform layer; the typed name is passed through as given,
    // possibly empty.
    return Actor{platform::CurrentUserName(), typedName};
}

QString StatusText(Status status)
{
    switch (status) {
    // Unlike the names above, status texts go through platform::Tr, so messages appear in the
    // interface language.
    case Status::Ok: return platform::Tr(QStringLiteral("готово"));
    case Status::DriverMissing: return platform::Tr(QStringLiteral("не установлен драйвер Qt SQL для этой базы"));
    case Status::CannotOpen: return platform::Tr(QStringLiteral("базу данных не удалось открыть"));
    case Status::Unavailable: return platform::Tr(QStringLiteral("сервер базы данных не отвечает"));
    case Status::Locked: return platform::Tr(QStringLiteral("база данных занята другой программой"));
    case Status::NewerSchema: return platform::Tr(QStringLiteral("база данных создана более новой версией программы"));
    case Status::Corrupt: return platform::Tr(QStringLiteral("база данных повреждена"));
    case Status::DiskFull: return platform::Tr(QStringLiteral("на диске нет места"));
    case Status::WriteFailed: return platform::Tr(QStringLiteral("запись в базу данных не удалась"));
    case Status::Timeout: return platform::Tr(QStringLiteral("база данных не ответила вовремя"));
    case Status::NotFound: return platform::Tr(QStringLiteral("запись не найдена"));
    case Status::Invalid: return platform::Tr(QStringLiteral("данные нельзя записать"));
    }
    return {};
}

} // namespace history
