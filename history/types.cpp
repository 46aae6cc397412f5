#include "history/types.h"

#include "platform/system.h"

namespace history {

QString InstrumentKindText(InstrumentKind kind)
{
    switch (kind) {
    case InstrumentKind::PressureSensor: return QStringLiteral("датчик давления");
    case InstrumentKind::TemperatureSensor: return QStringLiteral("датчик температуры");
    case InstrumentKind::SecondaryInstrument: return QStringLiteral("вторичный прибор");
    }
    return {};
}

QString StageText(Stage stage)
{
    switch (stage) {
    case Stage::Single: return QStringLiteral("—");
    case Stage::AsFound: return QStringLiteral("до регулировки");
    case Stage::AsLeft: return QStringLiteral("после регулировки");
    }
    return {};
}

QString EquipmentRoleText(EquipmentRole role)
{
    switch (role) {
    case EquipmentRole::Calibrator: return QStringLiteral("калибратор");
    case EquipmentRole::Reference: return QStringLiteral("эталон");
    case EquipmentRole::TemperatureCalibrator: return QStringLiteral("калибратор температуры");
    case EquipmentRole::Auxiliary: return QStringLiteral("вспомогательное");
    }
    return {};
}

Actor CurrentActor(const QString& typedName)
{
    return Actor{platform::CurrentUserName(), typedName};
}

QString StatusText(Status status)
{
    switch (status) {
    case Status::Ok: return QStringLiteral("готово");
    case Status::DriverMissing: return QStringLiteral("не установлен драйвер Qt SQL для этой базы");
    case Status::CannotOpen: return QStringLiteral("базу данных не удалось открыть");
    case Status::Unavailable: return QStringLiteral("сервер базы данных не отвечает");
    case Status::Locked: return QStringLiteral("база данных занята другой программой");
    case Status::NewerSchema: return QStringLiteral("база данных создана более новой версией программы");
    case Status::Corrupt: return QStringLiteral("база данных повреждена");
    case Status::DiskFull: return QStringLiteral("на диске нет места");
    case Status::WriteFailed: return QStringLiteral("запись в базу данных не удалась");
    case Status::Timeout: return QStringLiteral("база данных не ответила вовремя");
    case Status::NotFound: return QStringLiteral("запись не найдена");
    case Status::Invalid: return QStringLiteral("данные нельзя записать");
    }
    return {};
}

} // namespace history
