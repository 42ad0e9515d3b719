#include "Platform/kube/models/Status.h"

#include "Platform/kube/models/JsonFields.h"

namespace dorvane::kube {

StatusCause StatusCause::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    return {fields.optionalString("reason"), fields.optionalString("message"), fields.optionalString("field")};
}

StatusDetails StatusDetails::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    StatusDetails details;
    details.name = fields.optionalString("name");
    details.group = fields.optionalString("group");
    details.kind = fields.optionalString("kind");
    details.uid = fields.optionalString("uid");
    details.causes = fields.array<StatusCause>("causes");
    details.retryAfterSeconds = fields.optionalInt64("retryAfterSeconds");
    return details;
}

Status Status::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    Status status;
    status.apiVersion = fields.optionalString("apiVersion");
    status.kind = fields.optionalString("kind");
    status.metadata = fields.object<ListMeta>("metadata").value_or(ListMeta{});
    status.status = fields.optionalString("status");
    status.message = fields.optionalString("message");
    status.reason = fields.optionalString("reason");
    status.details = fields.object<StatusDetails>("details");
    status.code = fields.optionalInt64("code");
    return status;
}

} // namespace dorvane::kube
