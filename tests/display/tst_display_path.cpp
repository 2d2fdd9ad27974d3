// Which GL renderers the display path takes for software: the rule alone, with the names that
// Mesa's software drivers, the GPUs' drivers and virtual GPUs give, since on a machine without
// a GPU device node the path never reads a renderer at all.
#include "DisplayPath.h"
#include "ShmPresenter.h"

#include <QTest>

class DisplayPathTest : public QObject {
    Q_OBJECT
private slots:
    void softwareRenderersAreKnownByName_data();
    void softwareRenderersAreKnownByName();
    void framesWaitForTheRefreshOnlyWithPresent_data();
    void framesWaitForTheRefreshOnlyWithPresent();
};

void DisplayPathTest::softwareRenderersAreKnownByName_data() {
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::newRow("softpipe") << QByteArray("softpipe") << true;
    QTest::newRow("classic swrast") << QByteArray("Software Rasterizer") << true;
    QTest::newRow("zink on lavapipe")
        << QByteArray("zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))") << true;
    QTest::newRow("virgl on the host's llvmpipe")
        << QByteArray("virgl (LLVMPIPE (LLVM 15.0.6, 256 bits))") << true;
    QTest::newRow("Intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    // Its driver names the LLVM it compiles shaders with: no software for that.
    QTest::newRow("AMD")
        << QByteArray("AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)")
        << false;
    QTest::newRow("NVIDIA") << QByteArray("NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2") << false;
    QTest::newRow("VMware's virtual GPU") << QByteArray("SVGA3D; build: RELEASE; LLVM;") << false;
    QTest::newRow("virgl on the host's GPU")
        << QByteArray("virgl (Mesa Intel(R) UHD Graphics 620 (KBL GT2))") << false;
    QTest::newRow("zink on a GPU")
        << QByteArray("zink Vulkan 1.3(AMD Radeon RX 580 Series (RADV POLARIS10) (MESA_RADV))")
        << false;
}

void DisplayPathTest::softwareRenderersAreKnownByName() {
    QFETCH(QByteArray, renderer);
    QFETCH(bool, software);
    QCOMPARE(isSoftwareRenderer(renderer), software);
}

// On X11, the way frames reach the panel's window: Present where the server has it, the put
// where it has not or where it is asked for.
void DisplayPathTest::framesWaitForTheRefreshOnlyWithPresent_data() {
    using Way = ShmPresenter::Way;
    QTest::addColumn<bool>("serverHasPresent");
    QTest::addColumn<QByteArray>("asked");
    QTest::addColumn<Way>("way");
    QTest::newRow("Present") << true << QByteArray() << Way::Present;
    QTest::newRow("Present, the put asked for") << true << QByteArray("put") << Way::Put;
    QTest::newRow("Present, something else asked for") << true << QByteArray("gl") << Way::Present;
    QTest::newRow("no Present") << false << QByteArray() << Way::Put;
    QTest::newRow("no Present, the put asked for") << false << QByteArray("put") << Way::Put;
}

void DisplayPathTest::framesWaitForTheRefreshOnlyWithPresent() {
    QFETCH(bool, serverHasPresent);
    QFETCH(QByteArray, asked);
    QFETCH(ShmPresenter::Way, way);
    QCOMPARE(ShmPresenter::wayFor(serverHasPresent, asked), way);
}

QTEST_GUILESS_MAIN(DisplayPathTest)
#include "tst_display_path.moc"
