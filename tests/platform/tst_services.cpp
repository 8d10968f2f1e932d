// The service registry: defaults built on first use, installed services winning, and
// defaults that look up other services while they are built.
#include "platform/Services.h"

#include <QTest>

namespace {

struct Leaf {
    virtual ~Leaf() = default;
    virtual QString name() const { return QStringLiteral("default leaf"); }
    static std::shared_ptr<Leaf> createDefault() { return std::make_shared<Leaf>(); }
};

struct NamedLeaf : Leaf {
    QString name() const override { return QStringLiteral("installed leaf"); }
};

// A default that needs another service to be built, as analytics needs the preferences.
struct Branch {
    QString leafName;
    static int built;
    static std::shared_ptr<Branch> createDefault()
    {
        ++built;
        auto branch = std::make_shared<Branch>();
        branch->leafName = Services::get<Leaf>().name();
        return branch;
    }
};
int Branch::built = 0;

} // namespace

class TestServices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        Services::clear();
        Branch::built = 0;
    }

    void aDefaultIsBuiltOnceAndKept()
    {
        Leaf *first = &Services::get<Leaf>();
        QCOMPARE(&Services::get<Leaf>(), first);
        QCOMPARE(first->name(), QStringLiteral("default leaf"));
    }

    void anInstalledServiceReplacesTheDefault()
    {
        Services::get<Leaf>();
        Services::install<Leaf>(std::make_shared<NamedLeaf>());
        QCOMPARE(Services::get<Leaf>().name(), QStringLiteral("installed leaf"));
        Services::clear();
        QCOMPARE(Services::get<Leaf>().name(), QStringLiteral("default leaf"));
    }

    void aDefaultMayLookUpOtherServicesWhileItIsBuilt()
    {
        // Before, the registry's lock was held while a default was built: this hung.
        Services::install<Leaf>(std::make_shared<NamedLeaf>());
        QCOMPARE(Services::get<Branch>().leafName, QStringLiteral("installed leaf"));
        QCOMPARE(&Services::get<Branch>(), &Services::get<Branch>());
        QCOMPARE(Branch::built, 1);
    }
};

QTEST_GUILESS_MAIN(TestServices)
#include "tst_services.moc"
