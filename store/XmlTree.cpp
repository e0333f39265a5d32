/*
 * Walks pugixml trees by moving one node handle down, sideways and back up, so depth costs no call
 * stack. One walk measures a subtree, another frees it from the leaves up, and DropDeepChildren
 * joins the two to discard children that nest too far. DropEmptyText only collects nodes while
 * walking and deletes them afterwards, so its position stays valid.
 */
#include "store/XmlTree.h"

#include <vector>

size_t XmlSubtreeDepth(const pugi::xml_node& node, size_t limit) {
  if (!node) return 0;
  size_t depth = 1, deepest = 1;
  pugi::xml_node at = node;
  for (;;) {
    // Stops descending at level limit + 1: with limit 2, a five-level chain answers 3.
    if (at.first_child() && depth <= limit) {
      at = at.first_child();
      if (++depth > deepest) deepest = depth;
      continue;
    }
    while (at != node && !at.next_sibling()) {
      at = at.parent();
      --depth;
    }
    if (at == node) return deepest;
    at = at.next_sibling();
  }
}

void RemoveXmlSubtree(pugi::xml_node node) {
  if (!node || !node.parent()) return;
  pugi::xml_node top = node;
  pugi::xml_node at = node;
  for (;;) {
    while (at.first_child()) at = at.first_child();
    // at is a leaf now: removing it frees that node alone.
    pugi::xml_node parent = at.parent();
    const bool last = at == top;
    parent.remove_child(at);
    if (last) return;
    at = parent;
  }
}

size_t DropDeepChildren(pugi::xml_node parent, size_t limit) {
  size_t dropped = 0;
  for (pugi::xml_node child = parent.first_child(); child;) {
    // Taken first, because child may be freed below and could not lead to its sibling.
    const pugi::xml_node next = child.next_sibling();
    if (XmlSubtreeDepth(child, limit) > limit) {
      RemoveXmlSubtree(child);
      ++dropped;
    }
    child = next;
  }
  return dropped;
}

void DropEmptyText(pugi::xml_node root) {
  std::vector<pugi::xml_node> empty;
  for (pugi::xml_node node = root.first_child(); node;) {
    if (node.type() == pugi::node_pcdata && !*node.value()) empty.push_back(node);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != root && !node.next_sibling()) node = node.parent();
    if (!node || node == root) break;
    node = node.next_sibling();
  }
  for (pugi::xml_node& node : empty) node.parent().remove_child(node);
}
