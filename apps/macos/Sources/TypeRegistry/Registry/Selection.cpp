/*
 * Adds the selection state, resource import and folder registration types to the registry, each
 * under its C++ name with dots for nesting.
 */
#include "Registry/Registry.h"
#include "Resources/ImportBatch.h"
#include "Resources/ResourceImport.h"
#include "Selection/WpsSelectionState.h"

namespace qel::registry {

void registerSelection(Registry& r) {
    r.add<qel::WpsSelectionState>("WpsSelectionState");
    r.add<qel::WpsSelectionState::Event>("WpsSelectionState.Event");
    r.add<qel::ResourceRef>("ResourceRef");
    r.add<qel::ResourceImportResponse>("ResourceImportResponse");
    r.add<qel::ResourceImportResponse::Imported>("ResourceImportResponse.Imported");
    // FolderRegisterResponse has a Failure as well; they are unrelated C++ types, and the outer
    // name keeps their keys distinct.
    r.add<qel::ResourceImportResponse::Failure>("ResourceImportResponse.Failure");
    r.add<qel::FolderRef>("FolderRef");
    r.add<qel::FolderRegisterResponse>("FolderRegisterResponse");
    r.add<qel::FolderRegisterResponse::Registered>("FolderRegisterResponse.Registered");
    r.add<qel::FolderRegisterResponse::Failure>("FolderRegisterResponse.Failure");
}

}  // namespace qel::registry
