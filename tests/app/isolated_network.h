#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <string>
#include <vector>

// The real program knows its services only by their fixed host names. To let it reach local
// servers instead, without changing it, a test runs itself again inside new network and
// mount namespaces: there only the loopback interface exists, a private hosts file names
// 127.0.0.1 for those hosts and the system's CA bundle also trusts the test CA.
//
//     TEST(Session, Works) {
//         if (!inside_isolated_network()) {
//             run_current_test_isolated({"xclip"}, 5min);
//             return;
//         }
//         IsolatedNetwork network({"suo.im"}, ca.ca_pem());
//         ...
//     }
namespace brevora::test {

// True in the copy of the test program started by run_current_test_isolated.
bool inside_isolated_network();

// Runs the current test alone in a copy of this program inside new namespaces and takes on
// its verdict: a failure shows the copy's output, a skip inside skips here too. Skips when
// the namespaces cannot be made here (not root, unshare or ip missing, no CA bundle) or one
// of `programs` is missing. Needs a QCoreApplication.
void run_current_test_isolated(const QStringList& programs, std::chrono::seconds timeout);

// Inside the namespaces: brings the loopback interface up and binds a hosts file naming
// 127.0.0.1 for `host_names`, and a CA bundle with `extra_ca_pem` added, over the system's
// own. The bindings are undone when it is destroyed.
class IsolatedNetwork {
public:
    IsolatedNetwork(const std::vector<std::string>& host_names, const std::string& extra_ca_pem);
    ~IsolatedNetwork();
    IsolatedNetwork(const IsolatedNetwork&) = delete;
    IsolatedNetwork& operator=(const IsolatedNetwork&) = delete;

    // Empty when everything is in place; otherwise what failed.
    const QString& error() const { return error_; }

private:
    bool bind_over(const QString& file, const std::string& contents, const char* target);

    QTemporaryDir directory_;
    std::vector<std::string> bound_;
    QString error_;
};

}  // namespace brevora::test
