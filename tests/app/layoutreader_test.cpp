// Every layout of the program and of the tests, built by the layout reader and by the designer's
// own loader onto like windows: every widget must come out the same, property by property.

#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QMetaProperty>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QUiLoader>

#include "about/aboutunit.h"
#include "articles/articlesunit.h"
#include "browser/mainunit.h"
#include "browser/searchunit.h"
#include "frame/layoutreader.h"
#include "frame/tform.h"

namespace {

/// The test layouts' own control class.
constexpr ControlClass testControls[] = {{"TMarker", makeControl<QWidget>}};

/// The program's own control classes, as the windows list them, and the tests'.
std::vector<ControlClass> ownControls()
{
    std::vector<ControlClass> all;
    for (ControlClasses classes : {TMainForm::controls(), TSearch::controls(), TArticles::controls(),
                                   TAbout::controls(), ControlClasses(testControls)})
        all.insert(all.end(), classes.begin(), classes.end());
    return all;
}

QWidget *programControl(const QString &className, QWidget *parent, const QString &name)
{
    static const std::vector<ControlClass> controls = ownControls();
    for (const ControlClass &control : controls) {
        if (className == QLatin1String(control.name)) {
            QWidget *made = control.create(parent);
            made->setObjectName(name);
            return made;
        }
    }
    return nullptr;
}

/// The designer's loader, building onto an existing window as the program once did.
class DesignerLoader : public QUiLoader {
public:
    explicit DesignerLoader(QWidget *root) : m_root(root) {}
    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override
    {
        if (!m_rootDone) {
            m_rootDone = true;
            m_root->setObjectName(name);
            return m_root;
        }
        if (QWidget *own = programControl(className, parent, name))
            return own;
        return QUiLoader::createWidget(className, parent, name);
    }

private:
    QWidget *m_root;
    bool m_rootDone = false;
};

QStringList tabStopsOf(const QByteArray &layout)
{
    QStringList names;
    const qsizetype begin = layout.indexOf("<tabstop>");
    for (qsizetype at = begin; at >= 0; at = layout.indexOf("<tabstop>", at + 1)) {
        const qsizetype end = layout.indexOf("</tabstop>", at);
        names << QString::fromUtf8(layout.mid(at + 9, end - at - 9)).trimmed();
    }
    return names;
}

/// The designer's loader keeps a font's pixel size as the dynamic property it is written as: the
/// layout reader makes it a part of the widget's font, and so is it made here.
void takePixelSizes(QWidget *root)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        const QVariant pixels = widget->property("fontPixelSize");
        if (!pixels.isValid())
            continue;
        QFont font = widget->font();
        font.setPixelSize(pixels.toInt());
        widget->setFont(font);
        widget->setProperty("fontPixelSize", QVariant());
    }
}

/// What a value is, in words a failure message can show.
QString describe(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QPixmap>()) {
        const QImage image = value.value<QPixmap>().toImage();
        return QStringLiteral("pixmap %1x%2 #%3")
            .arg(image.width())
            .arg(image.height())
            .arg(qHashBits(image.constBits(), image.sizeInBytes()));
    }
    if (value.metaType() == QMetaType::fromType<QFont>()) {
        const QFont font = value.value<QFont>();
        return font.toString() + QStringLiteral(" mask %1").arg(font.resolveMask());
    }
    if (value.metaType() == QMetaType::fromType<QPalette>()) {
        const QPalette palette = value.value<QPalette>();
        QString text = QStringLiteral("mask %1:").arg(palette.resolveMask());
        for (int group = 0; group < QPalette::NColorGroups; ++group) {
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                const QBrush brush = palette.brush(QPalette::ColorGroup(group), QPalette::ColorRole(role));
                text +=
                    QStringLiteral(" %1/%2").arg(brush.color().name(QColor::HexArgb)).arg(int(brush.style()));
            }
        }
        return text;
    }
    if (value.metaType().flags() & QMetaType::PointerToQObject) { // another object: its class
        const QObject *object = value.value<QObject *>();
        return object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("none");
    }
    if (value.canConvert<QString>())
        return QString::fromLatin1(value.metaType().name()) + QStringLiteral(" ") + value.toString();
    QString text;
    QDebug(&text) << value;
    return text;
}

/// Every property of a widget, static and dynamic, with the attributes a layout sets.
QStringList stateOf(const QWidget *widget)
{
    QStringList state;
    state << QStringLiteral("class %1").arg(QString::fromLatin1(widget->metaObject()->className()));
    const QMetaObject *meta = widget->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (qstrcmp(property.name(), "winId") == 0) // reading it would make a native window
            continue;
        state << QStringLiteral("%1 = %2").arg(QString::fromLatin1(property.name()),
                                               describe(property.read(widget)));
    }
    for (const QByteArray &name : widget->dynamicPropertyNames())
        state << QStringLiteral("dynamic %1 = %2")
                     .arg(QString::fromLatin1(name), describe(widget->property(name)));
    for (Qt::WidgetAttribute attribute :
         {Qt::WA_SetPalette, Qt::WA_SetFont, Qt::WA_Resized, Qt::WA_Moved, Qt::WA_WState_Hidden,
          Qt::WA_WState_ExplicitShowHide, Qt::WA_SetStyle})
        state
            << QStringLiteral("attribute %1 = %2").arg(int(attribute)).arg(widget->testAttribute(attribute));
    return state;
}

QStringList treeOf(QWidget *root)
{
    QStringList tree;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        for (const QString &line : stateOf(widget))
            tree << widget->objectName() + QStringLiteral(": ") + line;
    }
    QString chain = QStringLiteral("tab chain:");
    for (QWidget *w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain())
        chain += QLatin1Char(' ') + w->objectName();
    tree << chain;
    return tree;
}

} // namespace

class LayoutReaderTest : public QObject {
    Q_OBJECT

private slots:
    void layoutsLandAsTheDesignersLoaderLandsThem_data()
    {
        QTest::addColumn<QString>("path");
        const QString source = QStringLiteral(STRANARIUM_SOURCE_DIR);
        for (const QString &folder :
             {u"resources/layouts"_qs, u"tests/support/layouts"_qs, u"tests/frame/layouts"_qs}) {
            const QDir dir(source + QLatin1Char('/') + folder);
            for (const QString &name : dir.entryList({u"*.ui"_qs}, QDir::Files, QDir::Name)) {
                if (name == u"TTESTTRUNCATED.ui" || name == u"TTESTUNKNOWNCLASS.ui" ||
                    name == u"TTESTBADPOSITION.ui")
                    continue; // layouts that fail to load
                QTest::newRow(qPrintable(name)) << dir.filePath(name);
            }
        }
    }

    void layoutsLandAsTheDesignersLoaderLandsThem()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray layout = file.readAll();

        TForm designed;
        {
            const QStringList libraryPaths = QCoreApplication::libraryPaths();
            QCoreApplication::setLibraryPaths({});
            DesignerLoader loader(&designed);
            QCoreApplication::setLibraryPaths(libraryPaths);
            QBuffer designersLayout;
            designersLayout.setData(layout);
            QVERIFY(designersLayout.open(QIODevice::ReadOnly));
            QCOMPARE(loader.load(&designersLayout, nullptr), &designed);
        }
        takePixelSizes(&designed);
        applyTabOrder(&designed, tabStopsOf(layout));

        TForm read;
        const std::vector<ControlClass> controls = ownControls();
        LayoutReader reader(&read, controls);
        QVERIFY2(reader.build(layout), qPrintable(reader.errorString()));
        QCOMPARE(reader.tabStops(), tabStopsOf(layout));
        applyTabOrder(&read, reader.tabStops());

        const QStringList expected = treeOf(&designed);
        const QStringList actual = treeOf(&read);
        QCOMPARE(actual.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(actual[i], expected[i]);
    }
};

QTEST_MAIN(LayoutReaderTest)
#include "layoutreader_test.moc"
