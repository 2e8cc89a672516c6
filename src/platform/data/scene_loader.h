#pragma once

#include "platform/core/math.h"
#include "platform/core/result.h"
#include "platform/data/template_ref.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace qv {

class GameObject;
class Scene;
class Transform;

/// Deepest nesting of objects and templates a file may have.
constexpr int kMaxSceneDepth = 32;
/// Most objects one scene may hold, counting every object its templates expand to (and, for a
/// spawn, the objects the scene holds already). It bounds what a file can make the game build:
/// ten children per template nested nine deep would be 10^9 objects.
constexpr std::size_t kMaxObjectsPerScene = 20'000;

/// Builds the objects of a scene file into `scene` without waking them; the engine wakes them
/// when the scene becomes active. On error the scene must be discarded: the message names the
/// file (and line for JSON syntax), the object path, the component and the field.
///
/// Scene file: {"objects": [object...]}. Object: {"id", "name", "tag", "layer", "active",
/// "position": [x, y(, z)], "rotation": degrees, "scale": [x, y] or s, "components": [{"type": T,
/// "id", "enabled", field: value...}], "children": [object...]}, or a template instance
/// {"template": "Prefabs/X", with the same keys overriding the template's root, and
/// "overrides": {T: {field: value}} for fields of the root's components}.
Status loadSceneFile(Scene& scene, const std::filesystem::path& file);

/// Checks a scene file without keeping anything (tools, fuzzing).
Status checkSceneText(const std::string& text, const std::string& fileName);

/// Spawns a copy of the template: root placed at world `position` and `rotation` (degrees),
/// under `parent` when given, woken at once (onCreate/onEnable). Errors are returned, nothing
/// of a refused template stays.
Result<GameObject*> instantiate(const std::string& templatePath, Vec3 position, float rotation,
                                Transform* parent = nullptr);
/// As above, keeping the template root's own placement (relative to `parent`).
Result<GameObject*> instantiate(const std::string& templatePath, Transform* parent = nullptr);
/// Spawns a template reference field; logs and returns nullptr on error.
GameObject* spawn(const TemplateRef& ref, Vec3 position, float rotation, Transform* parent = nullptr);

/// Forgets cached template files (tests that rewrite them).
void clearTemplateCache();

} // namespace qv
