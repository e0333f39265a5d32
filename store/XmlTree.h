#pragma once
// Walks and removals of pugixml subtrees that take no stack per level:
// pugixml frees a removed node's children recursively, so a subtree a few
// hundred thousand levels deep (a hostile or broken file) would overflow the
// stack where it is removed.
#include <cstddef>
#include <pugixml.hpp>

// The deepest level below node (a node without children is 1), counted up
// to limit + 1 at most: any larger answer means deeper than limit.
size_t XmlSubtreeDepth(const pugi::xml_node& node, size_t limit);

// Removes node with everything under it from its parent, the leaves first,
// so that each removal frees one node.
void RemoveXmlSubtree(pugi::xml_node node);

// Removes the children of parent whose subtree is deeper than limit; the
// number removed.
size_t DropDeepChildren(pugi::xml_node parent, size_t limit);

// Removes the text nodes under root that hold no character (a reference to
// U+0000 reads as one): a save would write them as nothing, and the next
// load would find an element of another shape.
void DropEmptyText(pugi::xml_node root);
