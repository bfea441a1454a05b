// Loaded into the program under test as a Qt generic plugin
// (QT_QPA_GENERIC_PLUGINS=quaverlarkprobe:<socket path>). Each connection to the local socket gets the
// main window's shown widgets with their rectangles, so that whole-program tests judge layouts by what
// the widgets really occupy on the real platform, not by guessing at pixels.
#include <QApplication>
#include <QGenericPlugin>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QWidget>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

QString typeName(const QWidget& widget) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(widget).name(), nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : typeid(widget).name());
}

QJsonArray box(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// The widget and everything shown below it, parents first and siblings in their stacking order: each
// with its rectangle in the window, the part of it that its ancestors leave in sight, and the height it
// asks for at its width.
void describe(const QWidget& widget, const QWidget& window, int parent, const QRect& clip, QJsonArray& nodes) {
    const QRect rect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    const QRect seen = rect.intersected(clip);
    const int natural = widget.hasHeightForWidth() ? widget.heightForWidth(widget.width()) : widget.sizeHint().height();
    const int index = static_cast<int>(nodes.size());
    nodes.append(QJsonObject{{"type", typeName(widget)},
                             {"name", widget.accessibleName()},
                             {"parent", parent},
                             {"rect", box(rect)},
                             {"seen", box(seen)},
                             {"natural", natural}});
    for (QObject* object : widget.children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (child != nullptr && !child->isWindow() && !child->isHidden()) {
            describe(*child, window, index, seen, nodes);
        }
    }
}

QByteArray snapshot() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(top) != nullptr && top->isVisible()) {
            QJsonArray nodes;
            describe(*top, *top, -1, top->rect(), nodes);
            return QJsonDocument(nodes).toJson(QJsonDocument::Compact);
        }
    }
    return "[]";
}

class ProbeServer : public QObject {
public:
    explicit ProbeServer(const QString& path) {
        QLocalServer::removeServer(path);
        server_.listen(path);
        connect(&server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                socket->write(snapshot());
                socket->disconnectFromServer();
            }
        });
    }

private:
    QLocalServer server_;
};

} // namespace

class WidgetProbe : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "WidgetProbe.json")

public:
    QObject* create(const QString& key, const QString& specification) override {
        return key == QLatin1String("quaverlarkprobe") ? new ProbeServer(specification) : nullptr;
    }
};

#include "WidgetProbe.moc"
