// A test whose fixture is never there: the probe of the check that CTest shows it as skipped and
// that a run requiring its fixtures fails on it.
#include "RequiredFixture.h"

#include <QCoreApplication>

class MissingFixtureTest : public QObject {
    Q_OBJECT
private slots:
    void needsIt() { REQUIRE_FIXTURE(false, "a file this check never has"); }
};

QTEST_GUILESS_MAIN(MissingFixtureTest)
#include "tst_missing_fixture.moc"
