#include "Platform/x509/ChainVerification.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

namespace dorvane::x509 {
namespace {

struct VerifiedX509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct StoreFree {
    void operator()(X509_STORE* p) const { X509_STORE_free(p); }
};
struct ContextFree {
    void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
};
struct StackFree {
    void operator()(STACK_OF(X509)* p) const { sk_X509_pop_free(p, X509_free); }
};

std::unique_ptr<X509, VerifiedX509Free> parsedForVerification(const Certificate& certificate)
{
    const unsigned char* cursor = certificate.der().data();
    return std::unique_ptr<X509, VerifiedX509Free>(d2i_X509(nullptr, &cursor, long(certificate.der().size())));
}

} // namespace

bool chainsToAnchor(const Certificate& leaf, std::span<const Certificate> intermediates,
                    std::span<const Certificate> anchors)
{
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
    auto target = parsedForVerification(leaf);
    if (!store || !untrusted || !target || anchors.empty())
        return false;
    for (const auto& anchor : anchors) {
        auto x509 = parsedForVerification(anchor);
        if (!x509 || X509_STORE_add_cert(store.get(), x509.get()) != 1)
            return false;
    }
    for (const auto& intermediate : intermediates) {
        auto x509 = parsedForVerification(intermediate);
        if (!x509 || sk_X509_push(untrusted.get(), x509.get()) == 0)
            return false;
        x509.release();
    }
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_NO_CHECK_TIME);
    std::unique_ptr<X509_STORE_CTX, ContextFree> context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), target.get(), untrusted.get()) != 1)
        return false;
    return X509_verify_cert(context.get()) == 1;
}

} // namespace dorvane::x509
