#include "Plivon/Platform/StoredSettings.h"

#include <QMetaType>
#include <QVariant>

#include <limits>
#include <mutex>

#include "Plivon/Platform/ApplicationIdentity.h"

namespace Plivon::StoredSettings {

namespace {

const PlivonKit::Logger& logger()
{
    static const PlivonKit::Logger instance = appLogger("StoredSettings");
    return instance;
}

std::mutex handlerMutex;
std::function<void(const QString&)> writeFailureHandler;

void reportWriteFailure(const QString& fileName)
{
    logger().error(("the settings file cannot be written: " + fileName).toStdString());
    std::function<void(const QString&)> handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = writeFailureHandler;
    }
    if (handler) {
        handler(fileName);
    }
}

std::optional<QVariant> storedValue(const QSettings& settings, const QString& key)
{
    if (!settings.contains(key)) {
        return std::nullopt;
    }
    return settings.value(key);
}

} // namespace

void save(QSettings& settings)
{
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        reportWriteFailure(settings.fileName());
    }
}

bool checkWritable()
{
    const QSettings settings(organizationName, applicationName);
    if (settings.isWritable()) {
        return true;
    }
    reportWriteFailure(settings.fileName());
    return false;
}

void setWriteFailureHandler(std::function<void(const QString& fileName)> handler)
{
    std::lock_guard lock(handlerMutex);
    writeFailureHandler = std::move(handler);
}

std::optional<QString> string(const QSettings& settings, const QString& key)
{
    auto value = storedValue(settings, key);
    if (!value || value->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value->toString();
}

std::optional<int64_t> integer(const QSettings& settings, const QString& key)
{
    auto value = storedValue(settings, key);
    if (!value) {
        return std::nullopt;
    }
    switch (value->typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return value->toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        bool ok = false;
        qulonglong number = value->toULongLong(&ok);
        if (!ok || number > static_cast<qulonglong>(std::numeric_limits<int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<int64_t>(number);
    }
    case QMetaType::QString: {
        bool ok = false;
        qlonglong number = value->toString().toLongLong(&ok, 10);
        return ok ? std::optional<int64_t>(number) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

std::optional<bool> boolean(const QSettings& settings, const QString& key)
{
    auto value = storedValue(settings, key);
    if (!value) {
        return std::nullopt;
    }
    if (value->typeId() == QMetaType::Bool) {
        return value->toBool();
    }
    if (value->typeId() == QMetaType::QString) {
        QString text = value->toString();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            return false;
        }
    }
    return std::nullopt;
}

std::optional<QStringList> stringList(const QSettings& settings, const QString& key)
{
    auto value = storedValue(settings, key);
    if (!value) {
        return std::nullopt;
    }
    // The settings file writes an empty list as "@Invalid()".
    if (!value->isValid()) {
        return QStringList();
    }
    switch (value->typeId()) {
    case QMetaType::QString: return QStringList{value->toString()};
    case QMetaType::QStringList: return value->toStringList();
    case QMetaType::QVariantList: {
        QStringList list;
        for (const QVariant& element : value->toList()) {
            if (element.typeId() != QMetaType::QString) {
                return std::nullopt;
            }
            list.append(element.toString());
        }
        return list;
    }
    default: return std::nullopt;
    }
}

void setStringList(QSettings& settings, const QString& key, const QStringList& list)
{
    if (list.isEmpty()) {
        settings.remove(key);
    } else {
        settings.setValue(key, list);
    }
}

} // namespace Plivon::StoredSettings
