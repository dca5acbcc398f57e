/*
 * Keeps five sample card trees as JSON text and turns them into named WidgetNode values when
 * asked. The text goes through json::decode, so a picture shows what the decoder made of a tree
 * and not a hand-built structure. Besides plain cases the trees hold awkward ones: symbol names
 * that say they do not exist, a gauge value below its minimum, list rows with and without
 * subtitle, symbol and trailing text, and an image that has no file. The caller gets its own
 * copies and may move them away.
 */
#include "Trees.h"

#include "platform/json/Record.h"

namespace qel::shots {

namespace {

// One table entry. Both members point at string literals, which last for the whole program, so the
// table itself can be a compile-time constant and nothing has to be freed.
struct Source {
    // Becomes part of a shot's name and so of a picture's file name. It must be unique in the
    // table and hold only characters that suit a path.
    const char* name;
    // A raw string that ends at the first closing parenthesis followed by a double quote, so the
    // JSON inside must not contain that pair.
    const char* json;
};

// Image sources: "cover.png" is given a picture by the tool's context, "missing.png" is not.
constexpr Source kTrees[] = {
    {"text-and-symbols", R"({"type":"vstack","spacing":4,"children":[
        {"type":"hstack","children":[{"type":"symbol","name":"star.fill","color":"accent","size":15},
          {"type":"text","text":"Today & <tomorrow>","style":"headline","lineLimit":1},
          {"type":"spacer"},{"type":"symbol","name":"no.such.symbol","color":"secondary"}]},
        {"type":"text","text":"42","style":"largeTitle","weight":"bold","color":"accent"},
        {"type":"text","text":"A longer caption that wraps over more than one line when the card is narrow.","style":"footnote","color":"secondary","lineLimit":2},
        {"type":"divider"},
        {"type":"hstack","alignment":"bottom","spacing":12,"children":[
          {"type":"text","text":"done","style":"footnote"},{"type":"symbol","name":"checkmark","color":"success"}]}]})"},
    {"meters", R"({"type":"vstack","alignment":"leading","spacing":8,"children":[
        {"type":"hstack","spacing":10,"children":[
          {"type":"gauge","value":50,"min":0,"max":200,"label":"25%","style":"circular"},
          {"type":"gauge","value":0.8,"style":"circular","color":"success"},
          {"type":"gauge","value":5,"label":"Full","style":"circular","color":"warning"}]},
        {"type":"progress","value":0.5,"label":"Half way","color":"accent"},
        {"type":"gauge","value":-3,"min":0,"max":10,"label":"Empty","style":"linear","color":"destructive"},
        {"type":"date","date":"2030-01-01T09:30:00Z","style":"time","textStyle":"headline"},
        {"type":"date","date":"2020-01-01T00:00:00Z","style":"relative","textStyle":"footnote","color":"secondary"}]})"},
    {"list", R"({"type":"vstack","spacing":6,"children":[
        {"type":"text","text":"Groceries","style":"headline"},
        {"type":"list","rows":[
          {"title":"Apples","subtitle":"Six, green","symbol":"cart.fill","trailing":"2.40"},
          {"title":"Bread","symbol":"checkmark.circle.fill","color":"success"},
          {"title":"Coffee","subtitle":"Beans","trailing":"9.90","color":"warning","symbol":"flame"},
          {"title":"Dates"},
          {"title":"Eggs","symbol":"no.such.symbol","trailing":"12"},
          {"title":"Flour","subtitle":"Type 550"},
          {"title":"Grapes","symbol":"leaf"},
          {"title":"Honey","trailing":"1 jar"}]}]})"},
    {"charts", R"({"type":"vstack","spacing":6,"children":[
        {"type":"text","text":"Steps","style":"subheadline","weight":"semibold"},
        {"type":"chart","kind":"bar","points":[{"x":"Mon","y":3},{"x":"Tue","y":7},{"x":"Wed","y":5},{"x":"Thu","y":9}]},
        {"type":"chart","kind":"line","color":"success","points":[{"x":"1","y":1},{"x":"2","y":4},{"x":"3","y":2},{"x":"4","y":6},{"x":"5","y":5}]}]})"},
    {"stacks-and-media", R"({"type":"vstack","padding":4,"children":[
        {"type":"zstack","alignment":"bottomLeading","background":"accent","padding":8,"children":[
          {"type":"image","src":"cover.png","width":120,"height":56,"contentMode":"fill"},
          {"type":"text","text":"Over the picture","style":"footnote","weight":"bold","color":"primary"}]},
        {"type":"hstack","spacing":8,"background":"secondary","padding":6,"children":[
          {"type":"image","src":"missing.png","width":40,"height":20},
          {"type":"image","src":"cover.png","width":40,"height":40},
          {"type":"link","route":"/today","child":{"type":"text","text":"Open today","style":"callout","color":"accent"}},
          {"type":"spacer","minLength":4}]},
        {"type":"zstack","spacing":12,"background":"containerBackground","padding":6,"children":[
          {"type":"symbol","name":"heart.fill","size":28,"color":"destructive"},
          {"type":"text","text":"centred","style":"footnote"}]}]})"},
};

}  // namespace

// Decodes the whole table afresh on each call and keeps no cache. The result follows the table's
// order, which is also the order of the cards on a page, and a new entry in the table needs no
// change here.
std::vector<NamedTree> contentTrees() {
    std::vector<NamedTree> out;
    for (const Source& s : kTrees) out.push_back({s.name, json::decode<WidgetNode>(s.json)});
    return out;
}

}  // namespace qel::shots
