/*
 * Adds the annotation types and SaveLocationFolders to the registry, so that a document can be
 * decoded, re-encoded and round-tripped by type name.
 */
#include "Capture/AnnotationDocument.h"
#include "Capture/AnnotationModel.h"
#include "Capture/SaveLocationFolders.h"
#include "Registry/Registry.h"

namespace qel::registry {

void registerCapture(Registry& r) {
    r.add<qel::AnnotationDocument>("AnnotationDocument");
    r.add<qel::Annotation>("Annotation");
    r.add<qel::AnnotationShape>("AnnotationShape");
    r.add<qel::AnnotationStyle>("AnnotationStyle");
    // A separate entry from AnnotationStyle: each name decodes with its own type's rules.
    r.add<qel::AnnotationStyleChange>("AnnotationStyleChange");
    r.add<qel::AnnotationStroke>("AnnotationStroke");
    r.add<qel::AnnotationRGBA>("AnnotationRGBA");
    r.add<qel::AnnotationFontChoice>("AnnotationFontChoice");
    r.add<qel::SaveLocationFolders>("SaveLocationFolders");
}

}  // namespace qel::registry
