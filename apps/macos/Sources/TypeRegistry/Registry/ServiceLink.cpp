/*
 * Fills the caller's Registry by pairing each C++ type, given as a template argument, with the
 * text name it is entered under. The calls form one flat list without branches or a result, so the
 * Registry passed in is the only thing that changes. A nested type needs an entry of its own, with
 * a dot in its name where C++ writes two colons.
 */
#include "Registry/Registry.h"
#include "Relay/RouteManifest.h"
#include "Service/McpLaunchApproval.h"
#include "Service/ServiceEndpoint.h"
#include "Stream/CapabilityRequest.h"
#include "UserApps/Wire/UserAppMessage.h"
#include "UserApps/Wire/UserAppRecords.h"
#include "UserApps/UserAppDiagnostics.h"
#include "UserApps/UserAppRuntime.h"

namespace qel::registry {

void registerServiceLink(Registry& r) {
    r.add<DesktopCapability>("DesktopCapability");
    r.add<CapabilityRequest>("CapabilityRequest");

    // The enclosing ServiceEndpointFiles gets no entry here, only the two types inside it, so the
    // part before the dot is just their scope.
    r.add<ServiceEndpointFiles::EndpointFile>("ServiceEndpointFiles.EndpointFile");
    r.add<ServiceEndpointFiles::TokenFile>("ServiceEndpointFiles.TokenFile");

    // The compiler does not compare the strings with the template arguments, so renaming a type
    // means changing its string by hand too.
    r.add<McpLaunchApprovalDetails>("McpLaunchApprovalDetails");
    r.add<McpLaunchApprovalDetails::Plugin>("McpLaunchApprovalDetails.Plugin");
    r.add<McpLaunchApprovalDetails::Stdio>("McpLaunchApprovalDetails.Stdio");
    // EnvEntry and Header belong directly to McpLaunchApprovalDetails, not to Stdio or Http, hence
    // a single dot.
    r.add<McpLaunchApprovalDetails::EnvEntry>("McpLaunchApprovalDetails.EnvEntry");
    r.add<McpLaunchApprovalDetails::Http>("McpLaunchApprovalDetails.Http");
    r.add<McpLaunchApprovalDetails::Header>("McpLaunchApprovalDetails.Header");
    r.add<McpLaunchApproveResponse>("McpLaunchApproveResponse");
    r.add<McpLaunchApproveResponse::Approval>("McpLaunchApproveResponse.Approval");

    r.add<RouteManifest>("RouteManifest");
    r.add<RouteManifest::Route>("RouteManifest.Route");

    r.add<UserAppMessage>("UserAppMessage");
    r.add<UserAppFile>("UserAppFile");
    r.add<UserAppClipboardWriteParams>("UserAppClipboardWriteParams");
    r.add<UserAppLinkOpenParams>("UserAppLinkOpenParams");
    r.add<UserAppFilesPickParams>("UserAppFilesPickParams");
    r.add<UserAppFilesPickResult>("UserAppFilesPickResult");
    r.add<UserAppFilesSaveParams>("UserAppFilesSaveParams");
    r.add<UserAppFilesSaveResult>("UserAppFilesSaveResult");
    r.add<UserAppAppErrorPost>("UserAppAppErrorPost");
    r.add<UserAppWindowDragRegionsPost>("UserAppWindowDragRegionsPost");
    r.add<UserAppWindowDragRegionsPost::Rect>("UserAppWindowDragRegionsPost.Rect");
    r.add<UserAppRuntime>("UserAppRuntime");
    r.add<UserAppRuntime::Window>("UserAppRuntime.Window");
    r.add<UserAppDiagnostic>("UserAppDiagnostic");
}

}  // namespace qel::registry
