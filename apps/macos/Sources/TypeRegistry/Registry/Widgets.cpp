/*
 * Enters the widget records into the caller's Registry, from the catalog and launcher types to the
 * node tree and the timeline. Each call ties one type to one literal name, and nothing is
 * returned.
 */
#include "Records/WidgetCatalog.h"
#include "Registry/Registry.h"

namespace qel::registry {

void registerWidgets(Registry& r) {
    r.add<qel::WidgetDecl>("WidgetDecl");
    r.add<qel::WidgetCatalogApp>("WidgetCatalogApp");
    r.add<qel::WidgetLauncherApp>("WidgetLauncherApp");
    r.add<qel::WidgetSnapshot>("WidgetSnapshot");
    r.add<qel::WidgetInstance>("WidgetInstance");
    r.add<qel::WidgetSync>("WidgetSync");
    r.add<qel::WidgetInstancesRequest>("WidgetInstancesRequest");
    r.add<qel::WidgetCatalogFile>("WidgetCatalogFile");
    r.add<qel::WidgetLauncherFile>("WidgetLauncherFile");
    // WidgetNode and its fourteen nested types are entered one by one: the entry for the outer
    // type is a separate call and names none of the inner ones.
    r.add<qel::WidgetNode>("WidgetNode");
    r.add<qel::WidgetNode::Vstack>("WidgetNode.Vstack");
    r.add<qel::WidgetNode::Hstack>("WidgetNode.Hstack");
    r.add<qel::WidgetNode::Zstack>("WidgetNode.Zstack");
    r.add<qel::WidgetNode::Spacer>("WidgetNode.Spacer");
    r.add<qel::WidgetNode::Divider>("WidgetNode.Divider");
    r.add<qel::WidgetNode::Text>("WidgetNode.Text");
    r.add<qel::WidgetNode::Symbol>("WidgetNode.Symbol");
    r.add<qel::WidgetNode::Image>("WidgetNode.Image");
    r.add<qel::WidgetNode::Gauge>("WidgetNode.Gauge");
    r.add<qel::WidgetNode::Progress>("WidgetNode.Progress");
    r.add<qel::WidgetNode::Date>("WidgetNode.Date");
    r.add<qel::WidgetNode::List>("WidgetNode.List");
    r.add<qel::WidgetNode::Chart>("WidgetNode.Chart");
    r.add<qel::WidgetNode::Link>("WidgetNode.Link");
    // The row and point types are declared in qel itself, not inside WidgetNode::List or
    // WidgetNode::Chart, so their names have no dot.
    r.add<qel::WidgetListRow>("WidgetListRow");
    r.add<qel::WidgetChartPoint>("WidgetChartPoint");
    r.add<qel::WidgetEntry>("WidgetEntry");
    r.add<qel::WidgetTimeline>("WidgetTimeline");
}

}  // namespace qel::registry
