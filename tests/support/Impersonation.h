// The identity a request acts as when it carries Impersonate-User, Impersonate-Group, Impersonate-Uid
// and Impersonate-Extra-<key> headers, allowed only where the requester may "impersonate" each of them:
// users and groups, and in authentication.k8s.io uids and userextras/<key>.
#pragma once

#include "tests/support/AccessControl.h"
#include "tests/support/ApiExchange.h"

namespace kubetest {

// `request.user` unless it impersonates; throws ApiError 403 when a user, group, uid or extra value may
// not be impersonated, 400 when any of them is asked for without a user.
UserInfo effectiveUser(const ApiRequest& request, const AccessControl& access);
// Whether the request carries any Impersonate-* header.
bool impersonates(const ApiRequest& request);

}  // namespace kubetest
