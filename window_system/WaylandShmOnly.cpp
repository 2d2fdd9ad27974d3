#include "WaylandShmOnly.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtPlugin>

// Qt ships no headers for its Wayland client's plugin interfaces; these are its declarations as
// built into Qt 6.4's libQt6WaylandClient, whose exported symbols they bind to (its vtables
// have exactly these slots, in this order).
QT_BEGIN_NAMESPACE
class QPlatformOpenGLContext;
class QSurfaceFormat;
class QWindow;
namespace QtWaylandClient {
class QWaylandDisplay;
class QWaylandWindow;

class Q_DECL_IMPORT QWaylandClientBufferIntegration {
public:
    QWaylandClientBufferIntegration();
    virtual ~QWaylandClientBufferIntegration();
    virtual void initialize(QWaylandDisplay* display) = 0;
    virtual bool isValid() const { return true; }
    virtual bool supportsThreadedOpenGL() const { return false; }
    virtual bool supportsWindowDecoration() const { return false; }
    virtual QWaylandWindow* createEglWindow(QWindow* window) = 0;
    virtual QPlatformOpenGLContext*
    createPlatformOpenGLContext(const QSurfaceFormat& format,
                                QPlatformOpenGLContext* share) const = 0;
    enum NativeResource { EglDisplay, EglConfig, EglContext };
    virtual void* nativeResource(NativeResource) { return nullptr; }
    virtual void* nativeResourceForContext(NativeResource, QPlatformOpenGLContext*) {
        return nullptr;
    }
};

class Q_DECL_IMPORT QWaylandClientBufferIntegrationPlugin : public QObject {
public:
    static const QMetaObject staticMetaObject;
    explicit QWaylandClientBufferIntegrationPlugin(QObject* parent = nullptr);
    ~QWaylandClientBufferIntegrationPlugin() override;
    const QMetaObject* metaObject() const override;
    void* qt_metacast(const char* name) override;
    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override;
    virtual QWaylandClientBufferIntegration* create(const QString& key,
                                                    const QStringList& parameters) = 0;
};
} // namespace QtWaylandClient
QT_END_NAMESPACE

namespace {

// Valid, so that Qt frames its windows, with no GL: Qt's raster windows keep their own shared
// memory buffers. A GL surface or context asked of it is refused; no path of the program asks
// for one on Wayland (DisplayPath.h).
class ShmOnlyIntegration final : public QtWaylandClient::QWaylandClientBufferIntegration {
public:
    void initialize(QtWaylandClient::QWaylandDisplay*) override {}
    bool supportsWindowDecoration() const override { return true; }
    QtWaylandClient::QWaylandWindow* createEglWindow(QWindow*) override { return nullptr; }
    QPlatformOpenGLContext* createPlatformOpenGLContext(const QSurfaceFormat&,
                                                        QPlatformOpenGLContext*) const override {
        return nullptr;
    }
};

} // namespace

class ShmOnlyIntegrationPlugin : public QtWaylandClient::QWaylandClientBufferIntegrationPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(
        IID
        "org.qt-project.Qt.WaylandClient.QWaylandClientBufferIntegrationFactoryInterface.5.3" FILE
        "WaylandShmOnly.json")
public:
    QtWaylandClient::QWaylandClientBufferIntegration* create(const QString& key,
                                                             const QStringList&) override {
        return key == QLatin1String(kShmOnlyIntegration) ? new ShmOnlyIntegration : nullptr;
    }
};

// Linked into the program with the call below; Qt finds it among its static plugins.
Q_IMPORT_PLUGIN(ShmOnlyIntegrationPlugin)

void useShmOnlyOnWayland() {
    if (!qEnvironmentVariableIsSet("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"))
        qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", kShmOnlyIntegration);
}

#include "WaylandShmOnly.moc"
