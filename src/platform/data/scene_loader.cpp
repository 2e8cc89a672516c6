/*
 * Turns scene and template JSON into objects in a Scene. The work has two passes: SceneBuilder
 * first creates objects and attaches components, queuing their JSON, and then readFields fills in
 * the component fields, when ids can resolve in either direction. Templates are parsed once into a
 * cache and expanded recursively, each expansion with its own LoadContext for ids. Loading a scene
 * stops after the two passes, while instantiate goes on to wake what it built, or discards it on
 * failure. The first error ends a build and travels up as a Status or Result.
 */
#include "platform/data/scene_loader.h"

#include "platform/core/log.h"
#include "platform/data/assets.h"
#include "platform/data/fields.h"
#include "platform/data/load_context.h"
#include "platform/data/registry.h"
#include "platform/scene/engine.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>

namespace qv {
namespace {

using nlohmann::json;

// A parsed template together with its file name, which error messages use. It is shared as const,
// because queued fields point into root and several instances may use it at once.
struct Document {
    std::string file;
    json root;
};

// Turns the JSON library's exceptions into errors of the form file:line:column, so callers need no
// try block of their own.
Result<json> parseText(const std::string& text, const std::string& file) {
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        // Line of the byte where parsing stopped.
        size_t line = 1;
        size_t col = 1;
        const size_t end = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
        for (size_t i = 0; i < end; ++i) {
            if (text[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        std::string what = e.what();
        // Drop the library's "[json.exception.parse_error.101] parse error at line x, column y: " prefix.
        if (auto pos = what.find(": "); pos != std::string::npos && what.find("parse error") < pos + 2) {
            // The first ": " ends the library's own position, which the line and column computed
            // above replace. If "parse error" does not come before it, the message is kept whole.
            what = what.substr(pos + 2);
        }
        return makeError("SCENE: [" + file + ":" + std::to_string(line) + ":" + std::to_string(col) + "] " +
                         shortenedForLog(what, 600));
    } catch (const json::exception& e) {
        // Numbers too large for any type, and the like.
        return makeError("SCENE: [" + file + "] " + shortenedForLog(e.what(), 600));
    }
}

// Keyed by the template path as written in the data. Shared pointers let a running build keep its
// document even if the cache is cleared meanwhile.
std::map<std::string, std::shared_ptr<const Document>>& templateCache() {
    static std::map<std::string, std::shared_ptr<const Document>> cache;
    return cache;
}

// Only a successful parse is cached: a missing or broken file is tried again on the next request,
// while a good one is not read again until clearTemplateCache.
Result<std::shared_ptr<const Document>> loadTemplate(const std::string& path) {
    auto& cache = templateCache();
    if (auto it = cache.find(path); it != cache.end()) {
        return it->second;
    }
    auto file = templateFile(path);
    if (!file) {
        return makeError("no template \"" + path + "\" (looked for resources/" + path + ".json)");
    }
    auto text = readFile(*file);
    if (!text) {
        return makeError(text.error());
    }
    auto parsed = parseText(text.value(), file->string());
    if (!parsed) {
        return makeError(parsed.error());
    }
    auto doc = std::make_shared<const Document>(Document{file->string(), std::move(parsed.value())});
    cache[path] = doc;
    return doc;
}

// Keys authors may use for notes: "_todo", "// why" and "comment" match, "comments" does not.
// Accepted at the top of a scene file, in objects and among component fields.
bool isCommentKey(const std::string& k) {
    return k.starts_with("_") || k.starts_with("//") || k == "comment";
}

/// Builds objects from JSON into a scene, collecting component fields to read once every
/// object of a file exists (so references can point forwards).
class SceneBuilder {
public:
    // Use one builder per build: the queued fields, the component counts and the list of created
    // objects gather over its lifetime.
    SceneBuilder(Engine& engine, Scene& scene) : m_engine(engine), m_scene(scene) {}

    Status buildRoots(const json& objects, LoadContext& ctx) {
        if (!objects.is_array()) {
            return fail(ctx, "", "", "", "\"objects\" must be a list of objects");
        }
        for (const auto& o : objects) {
            auto built = buildObject(o, nullptr, ctx, "", 1);
            if (!built) {
                return Error{built.error()};
            }
        }
        return Ok{};
    }

    // Builds one object and, depth first, what lies below it. A template instance takes the
    // template's root as its object, a plain entry creates a new one; id, placement, components
    // and children then apply to either in the same way. Component fields are only queued, so
    // readFields must follow. parentPath serves error messages alone; parent decides the place in
    // the hierarchy.
    Result<GameObject*> buildObject(const json& j, Transform* parent, LoadContext& ctx,
                                    const std::string& parentPath, int depth) {
        // Children and template expansion both add a level, which bounds the recursion. An
        // instance at depth 1 builds its template's root at depth 2 and that root's children at
        // depth 3.
        if (depth > kMaxSceneDepth) {
            return fail(ctx, parentPath, "", "",
                        "objects and templates nest deeper than " + std::to_string(kMaxSceneDepth));
        }
        if (!j.is_object()) {
            return fail(ctx, parentPath, "", "", "an object must be a JSON object");
        }
        // A name of the wrong type counts as empty for now, so that path exists for the messages
        // below; the error itself is raised after the key check.
        const std::string name =
            j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "";
        std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        for (auto it = j.begin(); it != j.end(); ++it) {
            // A key read anywhere in this function or in readPlacement must also be listed here,
            // or files using it are refused.
            static const char* known[] = {"id",         "name",     "tag",      "layer",
                                          "active",     "position", "rotation", "scale",
                                          "components", "children", "template", "overrides"};
            const std::string& k = it.key();
            if (std::find(std::begin(known), std::end(known), k) == std::end(known) && !isCommentKey(k)) {
                return fail(ctx, path, "", "", "unknown key '" + k + "'");
            }
        }
        if (j.contains("name") && !j["name"].is_string()) {
            return fail(ctx, path, "", "name", "expected a string");
        }

        GameObject* object = nullptr;
        if (j.contains("template")) {
            if (!j["template"].is_string()) {
                return fail(ctx, path, "", "template", "expected a template path such as \"Prefabs/Name\"");
            }
            const std::string tpath = j["template"].get<std::string>();
            // The stack holds the templates being expanded at this moment. If A contains B and B
            // contains A, the second A is found and refused; two sibling uses of A are fine, as
            // the first is popped before the second starts.
            if (std::find(m_templateStack.begin(), m_templateStack.end(), tpath) != m_templateStack.end()) {
                return fail(ctx, path, "", "template", "template \"" + tpath + "\" includes itself");
            }
            auto doc = loadTemplate(tpath);
            if (!doc) {
                return fail(ctx, path, "", "template", doc.error());
            }
            // The queued fields point into this document's JSON, so the builder holds it until
            // they have been read.
            m_documents.push_back(doc.value());
            // A fresh context keeps the template's ids apart from those of the including file. It
            // is allocated separately so that its address survives growth of the vector, since
            // inner and the queued entries refer to it.
            m_contexts.push_back(std::make_unique<LoadContext>(m_engine, doc.value()->file));
            LoadContext& inner = *m_contexts.back();
            m_templateStack.push_back(tpath);
            auto root = buildObject(doc.value()->root, parent, inner, parentPath, depth + 1);
            // Popped before the result is checked, so the stack stays balanced on failure too.
            m_templateStack.pop_back();
            if (!root) {
                return root;
            }
            object = root.value();
            // The instance's name wins; without one the template root keeps its own. The path is
            // then rebuilt so later messages show the final name.
            if (!name.empty()) {
                object->setName(name);
            }
            path = parentPath.empty() ? object->name() : parentPath + "/" + object->name();
            if (j.contains("overrides")) {
                const json& ov = j["overrides"];
                if (!ov.is_object()) {
                    return fail(ctx, path, "", "overrides", "expected {ComponentType: {field: value}}");
                }
                for (auto it = ov.begin(); it != ov.end(); ++it) {
                    Component* target = nullptr;
                    // Looks only at the root's own components, not at its children, and takes the
                    // first with that type name when there are several.
                    for (const auto& c : object->components()) {
                        if (c->type() && c->type()->name == it.key()) {
                            target = c.get();
                            break;
                        }
                    }
                    if (!target) {
                        return fail(ctx, path, it.key(), "overrides",
                                    "the template's root has no such component");
                    }
                    if (!it.value().is_object()) {
                        return fail(ctx, path, it.key(), "overrides", "expected {field: value}");
                    }
                    // Queued after the template's own entries, and readFields works in order, so
                    // the override lands last: a template speed of 2 overridden with 5 is read as
                    // 2, then as 5. It carries the outer ctx, so ids in an override mean those of
                    // the file that holds the instance.
                    m_pending.push_back(Pending{target, &it.value(), &ctx, path});
                }
            }
        } else {
            if (j.contains("overrides")) {
                return fail(ctx, path, "", "overrides", "only a template instance has overrides");
            }
            // Tested before creation, and against the whole scene, so a spawn into a live scene
            // counts the objects already there. Template instances are counted when their root
            // comes through here.
            if (m_scene.objects().size() + 1 > kMaxObjectsPerScene) {
                return fail(ctx, path, "", "",
                            "the scene would hold more than " + std::to_string(kMaxObjectsPerScene) +
                                " objects (templates expanded); it is refused");
            }
            object = m_scene.createObject(name.empty() ? "GameObject" : name, parent);
            object->setConstructing(true);
            // Parents come before their children here. A template instance adds nothing itself,
            // because the nested call has already recorded its root.
            m_created.push_back(object);
        }

        if (j.contains("id")) {
            if (!j["id"].is_string() || j["id"].get<std::string>().empty()) {
                return fail(ctx, path, "", "id", "expected a non-empty string");
            }
            const std::string id = j["id"].get<std::string>();
            // Objects and components share one set of ids per file. For a template instance the id
            // goes into the outer context, so the including file can refer to the template's root.
            if (ctx.hasId(id)) {
                return fail(ctx, path, "", "id", "id \"" + id + "\" is used twice in this file");
            }
            ctx.addObject(id, object);
        }
        // Runs after the template is built, so the instance's placement replaces the root's, and
        // keys it leaves out keep the template's values.
        Status placed = readPlacement(j, *object, ctx, path);
        if (!placed) {
            return Error{placed.error()};
        }

        // On a template instance these components, and the children below, are added to what the
        // template already gave the root.
        if (j.contains("components")) {
            const json& comps = j["components"];
            if (!comps.is_array()) {
                return fail(ctx, path, "", "components", "expected a list of components");
            }
            for (const auto& cj : comps) {
                Status s = buildComponent(cj, *object, ctx, path);
                if (!s) {
                    return Error{s.error()};
                }
            }
        }
        if (j.contains("children")) {
            const json& children = j["children"];
            if (!children.is_array()) {
                return fail(ctx, path, "", "children", "expected a list of objects");
            }
            for (const auto& cj : children) {
                auto child = buildObject(cj, &object->transform(), ctx, path, depth + 1);
                if (!child) {
                    return child;
                }
            }
        }
        return object;
    }

    // Components of `type` the scene held before this build began (a spawn into a live scene).
    std::size_t alreadyInScene(const ComponentType& type) {
        // Counted once per type and then remembered. buildComponent asks before attaching its
        // first component of the type, so components made by this build are not counted twice.
        auto [it, added] = m_countsBefore.try_emplace(&type, 0);
        if (added) {
            for (const auto& o : m_scene.objects()) {
                for (const auto& c : o->components()) {
                    it->second += c->type() == &type ? 1 : 0;
                }
            }
            // Keeps the caller's unsigned subtraction from wrapping: with a limit of 3 and 5
            // already present this gives 3, leaving room for 0.
            it->second = std::min(it->second, type.perSceneLimit);
        }
        return it->second;
    }

    // Second pass: call it only after the whole tree has been built, or references to later
    // objects would not find their ids. Entries run in queue order, which is what lets overrides
    // win.
    Status readFields() {
        for (const Pending& p : m_pending) {
            const ComponentType* type = p.component->type();
            for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
                const std::string& key = it.key();
                // These keys belong to buildComponent, which has queued the whole component
                // object, so they must not be looked up as fields.
                if (key == "type" || key == "id" || key == "enabled" || isCommentKey(key)) {
                    continue;
                }
                const FieldInfo* field = type->findField(key);
                if (!field) {
                    return fail(*p.ctx, p.path, type->name, key, "unknown field");
                }
                Status s = field->read(*p.component, it.value(), *p.ctx);
                if (!s) {
                    return fail(*p.ctx, p.path, type->name, key, s.error() + " (" + field->typeName + ")");
                }
            }
        }
        return Ok{};
    }

    [[nodiscard]] const std::vector<GameObject*>& created() const { return m_created; }

private:
    // A component whose fields are still to be read. The pointers own nothing: fields points into
    // JSON held by m_documents or the caller, and ctx to an entry of m_contexts or the caller's
    // context, so these must outlive readFields.
    struct Pending {
        Component* component;
        const json* fields;
        LoadContext* ctx;
        std::string path;
    };

    // Creates and attaches one component and handles its type, enabled and id at once, since none
    // of them depends on other objects. The remaining keys wait for readFields.
    Status buildComponent(const json& cj, GameObject& object, LoadContext& ctx, const std::string& path) {
        if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
            return fail(ctx, path, "", "components", "each component needs a \"type\"");
        }
        const std::string typeName = cj["type"].get<std::string>();
        const ComponentType* type = ComponentRegistry::instance().find(typeName);
        if (!type) {
            return fail(ctx, path, typeName, "type", "unknown component type");
        }
        // A limit of 0 short-circuits, so unlimited types are not counted. With a limit of 4 and 3
        // already in the scene, the first new one compares 1 > 1 and passes, the second 2 > 1 and
        // is refused.
        if (type->perSceneLimit > 0 && ++m_typeCounts[type] > type->perSceneLimit - alreadyInScene(*type)) {
            return fail(ctx, path, typeName, "type",
                        "the scene would hold more than " + std::to_string(type->perSceneLimit) + " " +
                            typeName + " components (templates expanded); it is refused");
        }
        std::unique_ptr<Component> c = type->create();
        // Kept because the move into attach empties c, while the pointer is still needed for
        // enabled, the id and the queue.
        Component* raw = c.get();
        object.attach(std::move(c), type);
        if (cj.contains("enabled")) {
            if (!cj["enabled"].is_boolean()) {
                return fail(ctx, path, typeName, "enabled", "expected true or false");
            }
            raw->setEnabled(cj["enabled"].get<bool>());
        }
        if (cj.contains("id")) {
            if (!cj["id"].is_string() || cj["id"].get<std::string>().empty()) {
                return fail(ctx, path, typeName, "id", "expected a non-empty string");
            }
            const std::string id = cj["id"].get<std::string>();
            if (ctx.hasId(id)) {
                return fail(ctx, path, typeName, "id", "id \"" + id + "\" is used twice in this file");
            }
            ctx.addComponent(id, raw);
        }
        m_pending.push_back(Pending{raw, &cj, &ctx, path});
        return Ok{};
    }

    // Applies the keys that are present and leaves the others alone, which is how a template's
    // values survive in an instance. These need no ids, so they are set during the first pass.
    Status readPlacement(const json& j, GameObject& object, LoadContext& ctx, const std::string& path) {
        Transform& t = object.transform();
        if (j.contains("tag")) {
            if (!j["tag"].is_string()) {
                return fail(ctx, path, "", "tag", "expected a string");
            }
            object.setTag(j["tag"].get<std::string>());
        }
        if (j.contains("layer")) {
            // Unsigned values too large for int64_t come out negative and fail the lower bound, so
            // the cast to int is in range.
            if (!j["layer"].is_number_integer() || j["layer"].get<int64_t>() < 0 ||
                j["layer"].get<int64_t>() > 31) {
                return fail(ctx, path, "", "layer", "expected a layer from 0 to 31");
            }
            object.setLayer(static_cast<int>(j["layer"].get<int64_t>()));
        }
        if (j.contains("active")) {
            if (!j["active"].is_boolean()) {
                return fail(ctx, path, "", "active", "expected true or false");
            }
            object.setActiveQuietly(j["active"].get<bool>());
        }
        if (j.contains("position")) {
            Vec3 p;
            Status s = FieldTraits<Vec3>::read(j["position"], p, ctx);
            if (!s) {
                return fail(ctx, path, "", "position", s.error());
            }
            t.setLocalPosition(p);
        }
        if (j.contains("rotation")) {
            float degrees = 0.0f;
            if (!detail::toFloat(j["rotation"], degrees)) {
                return fail(ctx, path, "", "rotation", "expected degrees");
            }
            t.setLocalRotation(degrees);
        }
        if (j.contains("scale")) {
            const json& s = j["scale"];
            // A single number scales both axes: 2 gives (2, 2). Anything else must be an [x, y]
            // pair, and the message below names both forms instead of passing on the Vec2 error.
            if (float uniform = 0.0f; detail::toFloat(s, uniform)) {
                t.setLocalScale({uniform, uniform});
            } else {
                Vec2 v;
                Status st = FieldTraits<Vec2>::read(s, v, ctx);
                if (!st) {
                    return fail(ctx, path, "", "scale", "expected a number or [x, y]");
                }
                t.setLocalScale(v);
            }
        }
        return Ok{};
    }

    // Builds the common error text, leaving out empty parts, for example: SCENE: [a.json] object
    // 'Root/Lamp' field 'layer': expected a layer from 0 to 31. Returns an Error, which converts
    // to both Status and Result.
    static Error fail(const LoadContext& ctx, const std::string& path, const std::string& component,
                      const std::string& field, const std::string& message) {
        // Names, keys and values come from the file and may be as long as it is: each is cut.
        std::string text = "SCENE: [" + ctx.file().string() + "]";
        if (!path.empty()) {
            text += " object '" + shortenedForLog(path) + "'";
        }
        if (!component.empty()) {
            text += " component '" + shortenedForLog(component) + "'";
        }
        if (!field.empty()) {
            text += " field '" + shortenedForLog(field) + "'";
        }
        return makeError(text + ": " + shortenedForLog(message, 600));
    }

    Engine& m_engine;
    Scene& m_scene;
    std::vector<std::unique_ptr<LoadContext>> m_contexts;
    std::vector<std::shared_ptr<const Document>> m_documents;
    std::vector<std::string> m_templateStack;
    // Components of limited types built so far, and what the scene held of them before.
    std::map<const ComponentType*, std::size_t> m_typeCounts;
    std::map<const ComponentType*, std::size_t> m_countsBefore;
    std::vector<Pending> m_pending;
    std::vector<GameObject*> m_created;
};

// Runs both passes for a whole scene file. The parsed JSON and ctx are declared before the
// builder, which points into them, and so outlive it. On failure the objects built so far remain
// in the scene; nothing is removed or woken here.
Status buildScene(Scene& scene, const std::string& text, const std::string& fileName) {
    auto parsed = parseText(text, fileName);
    if (!parsed) {
        return Error{parsed.error()};
    }
    const json& doc = parsed.value();
    LoadContext ctx(scene.engine(), fileName);
    if (!doc.is_object()) {
        return makeError("SCENE: [" + fileName + "] a scene file is {\"objects\": [...]}");
    }
    // "name" is accepted at the top level but not used by this function.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key() != "objects" && it.key() != "name" && !isCommentKey(it.key())) {
            return makeError("SCENE: [" + fileName + "] unknown key '" + shortenedForLog(it.key()) + "'");
        }
    }
    if (!doc.contains("objects")) {
        return makeError("SCENE: [" + fileName + "] a scene file is {\"objects\": [...]}");
    }
    SceneBuilder builder(scene.engine(), scene);
    Status s = builder.buildRoots(doc["objects"], ctx);
    // After a failed first pass some ids would be absent, so reading fields would only hide the
    // first error.
    if (s) {
        s = builder.readFields();
    }
    return s;
}

void discard(const std::vector<GameObject*>& created) {
    // Never woken: no hook runs; the end of the frame frees them.
    for (GameObject* o : created) {
        // An object already marked for destruction is skipped, so destroy is not asked for twice.
        if (!o->isDestroyRequested()) {
            o->engine().destroy(o);
        }
    }
}

} // namespace

// The objects are built but not woken; that step is left to the caller, unlike in instantiate.
Status loadSceneFile(Scene& scene, const std::filesystem::path& file) {
    auto text = readFile(file);
    if (!text) {
        return makeError("SCENE: [" + file.string() + "] " + text.error());
    }
    return buildScene(scene, text.value(), file.string());
}

// Checks a scene by building it in full, fields and templates included, in a temporary Scene, so
// the same rules apply as in a real load. It needs a current engine, and templates it loads stay
// in the cache.
Status checkSceneText(const std::string& text, const std::string& fileName) {
    Engine& engine = Engine::current();
    Scene scratch(engine, "check", -1, false);
    Status s = buildScene(scratch, text, fileName);
    // The scratch objects never woke; take them out of the engine's lists before they go.
    engine.discardUnwoken(scratch);
    return s;
}

namespace {
Result<GameObject*> instantiateWith(const std::string& templatePath, Transform* parent, const Vec3* position,
                                    float rotation) {
    Engine& engine = Engine::current();
    // A parent decides the scene, so the new object cannot end up in a different scene from its
    // parent; without one it goes into the active scene.
    Scene& scene = parent ? parent->gameObject().scene() : engine.activeScene();
    SceneBuilder builder(engine, scene);
    LoadContext ctx(engine, "(spawn " + templatePath + ")");
    // A spawn is expressed as an instance with just a template key, so it takes the same path and
    // checks as one authored in a file.
    json instance = {{"template", templatePath}};
    auto root = builder.buildObject(instance, parent, ctx, "", 1);
    Status s = root ? builder.readFields() : Status(Error{root.error()});
    if (!s) {
        discard(builder.created());
        return Error{s.error()};
    }
    GameObject* result = root.value();
    // A null position means no placement was given, and the template's own is kept; rotation is
    // then ignored as well.
    if (position) {
        result->transform().setPosition(*position);
        result->transform().setRotation(rotation);
    }
    // The flag is cleared on every created object before wake is called, so none is still marked
    // as constructing when the first one wakes.
    for (GameObject* o : builder.created()) {
        o->setConstructing(false);
    }
    engine.wake(builder.created());
    return result;
}
} // namespace

Result<GameObject*> instantiate(const std::string& templatePath, Transform* parent) {
    return instantiateWith(templatePath, parent, nullptr, 0.0f);
}

Result<GameObject*> instantiate(const std::string& templatePath, Vec3 position, float rotation,
                                Transform* parent) {
    return instantiateWith(templatePath, parent, &position, rotation);
}

// For callers that cannot handle an error: failures are logged and give a null pointer, which must
// be tested before use.
GameObject* spawn(const TemplateRef& ref, Vec3 position, float rotation, Transform* parent) {
    if (ref.empty()) {
        logError("SCENE: [spawn] no template set");
        return nullptr;
    }
    auto made = instantiate(ref.path, position, rotation, parent);
    if (!made) {
        logError(made.error());
        return nullptr;
    }
    return made.value();
}

// Makes the next use of each template read its file again. Objects already built are not affected.
void clearTemplateCache() { templateCache().clear(); }

} // namespace qv
