// The identity a request acts as when it carries Impersonate-User and Impersonate-Group headers,
// allowed only where the requester may "impersonate" those users and groups.
#pragma once

#include "tests/support/AccessControl.h"
#include "tests/support/ApiExchange.h"

namespace kubetest {

// `request.user` unless it impersonates; throws ApiError 403 when a user or group may not be
// impersonated, 400 when groups are asked for without a user.
UserInfo effectiveUser(const ApiRequest& request, const AccessControl& access);

}  // namespace kubetest
