#include "support/cp1251text.h"

#include <QTest>

#include "content/cp1251.h"

QByteArray cp1251(const QString &text)
{
    const auto bytes = utf8ToCp1251(text.toStdString());
    if (!bytes) {
        QTest::qFail(qPrintable(QStringLiteral("not Windows-1251 text: ") + text), __FILE__, __LINE__);
        return {};
    }
    return QByteArray::fromStdString(*bytes);
}

QString fromCp1251(const std::string &bytes)
{
    return QString::fromStdString(cp1251ToUtf8(bytes));
}
