#!/usr/bin/env python3
"""The network door check on one-file scratch trees: each way to Qt's network access or TLS, or to OpenSSL,
is found where it is written, in shipped code, tests, tools and fuzz targets alike; what only looks like one
(a comment, a string, the door itself, the plain request and reply types) is not."""
import os
import unittest

from scratch_tree import expect_found, expect_passed, run_check

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_network_door.py")


def run(rel, text):
    return run_check(CHECK, {rel: text})


class NetworkDoor(unittest.TestCase):
    def test_scratch_files(self):
        found = [
            ("update/core/A.cpp", "void f() {\n    QNetworkAccessManager manager;\n}\n", 2),
            ("installer/core/A.cpp", "auto m = std::make_unique<QNetworkAccessManager>();\n", 1),
            ("platform/services/A.cpp", "void f() { QSslSocket::supportsSsl(); }\n", 1),
            ("gallery/install/A.cpp", 'void f() { QSslCertificate::fromPath(p, QSsl::Pem); }\n', 1),
            ("diagnostics/ui/A.h", "#include <QSslConfiguration>\n", 1),
            ("platform/services/A.cpp", "#include <openssl/crypto.h>\n", 1),
            ("installer/tests/A_test.cpp", "void f() { QSslSocket socket; }\n", 1),
            ("testing/test_main.cpp", "int main() { QNetworkAccessManager m; }\n", 1),
            ("tools/probe/main.cpp", "QDtls dtls(QSslSocket::SslClientMode);\n", 1),
            ("fuzz/tls/fuzz.cpp", "void f() { QTlsBackend::availableBackends(); }\n", 1),
            # Program folders are read from the tree: one added later too.
            ("lantern/core/A.cpp", "void f() { QSslKey key; }\n", 1),
        ]
        expect_found(self, run, found, "reaches Qt's network access or TLS past the door")
        passed = [
            ("platform/services/HttpTransfer.cpp", "QNetworkAccessManager m;\n#include <openssl/crypto.h>\n"),
            ("update/core/A.cpp", "// a QNetworkAccessManager per thread\nauto s = \"QSslSocket\";\n"),
            ("update/core/A.cpp", "void f(QNetworkReply* reply, const QNetworkRequest& request);\n"),
            ("build-asan/update/moc_A.cpp", "QNetworkAccessManager m;\n"),
        ]
        expect_passed(self, run, passed)


if __name__ == "__main__":
    unittest.main()
