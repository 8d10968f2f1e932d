#include "platform/FreedMemory.h"

#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

// A large structure let go in the background is destroyed off the caller's thread, and the
// wait for releases returns only once it is gone.
class TestFreedMemory : public QObject {
    Q_OBJECT

    // Takes a while to destroy, and notes where it was.
    struct Tracked {
        std::atomic<QThread *> *destroyedOn = nullptr;
        ~Tracked()
        {
            QThread::msleep(100);
            destroyedOn->store(QThread::currentThread());
        }
    };

private Q_SLOTS:
    void destroyedOnAnotherThreadAndWaitedFor()
    {
        std::atomic<QThread *> destroyedOn{nullptr};
        auto tracked = std::make_unique<Tracked>();
        tracked->destroyedOn = &destroyedOn;
        const int before = FreedMemory::releasesRequested();
        FreedMemory::releaseInBackground(std::move(tracked));
        QCOMPARE(destroyedOn.load(), nullptr); // not destroyed here
        QCOMPARE(FreedMemory::releasesRequested(), before + 1);
        FreedMemory::waitForReleases();
        QVERIFY(destroyedOn.load() != nullptr);
        QVERIFY(destroyedOn.load() != QThread::currentThread());
    }

    void releasesRunInTheOrderAsked()
    {
        std::vector<int> order;
        for (int i = 0; i < 5; ++i)
            FreedMemory::releaseInBackground([&order, i] { order.push_back(i); });
        FreedMemory::waitForReleases();
        QCOMPARE(order, (std::vector<int>{0, 1, 2, 3, 4}));
    }
};

QTEST_GUILESS_MAIN(TestFreedMemory)
#include "tst_freedmemory.moc"
