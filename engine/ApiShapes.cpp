/*
 * Describes the JSON fields that server answers carry and the values those fields may hold. Small
 * private helpers build lists of required fields, the record shapes join such lists, and the
 * answer shapes nest the records, so a change to one record reaches the answers that embed it.
 * Each public function keeps its shape in a function-local static, which C++ initialises once even
 * when threads race for the first call. Shapes call one another while they are being built, so
 * these calls must stay free of cycles: re-entering a static that is still initialising is
 * undefined behaviour.
 */
#include "engine/ApiShapes.h"

#include "engine/Permission.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>

namespace tamrel::engine {
namespace {

// Copies the name out of the view, so the field does not depend on the characters the caller
// passed. Fields made here are required; an optional one has to call optional() directly, as
// `permission` does.
ShapeField need(QStringView name, const Shape& shape)
{
    return required(name.toString(), shape);
}

// Taken from kPermissions through toWord(), so a permission added to that list is accepted in
// answers without an edit here.
QStringList permissionWords()
{
    QStringList words;
    for (const Permission permission : kPermissions)
        words.append(toWord(permission));
    return words;
}

// Keeps the order of `names` and gives each field the common Base64 shape. A field with a size
// rule of its own cannot go through here.
QList<ShapeField> base64Fields(std::initializer_list<QStringView> names)
{
    QList<ShapeField> fields;
    for (QStringView name : names)
        fields.append(need(name, base64FieldShape()));
    return fields;
}

// The sealed content and the sealed name, each with its own IV and tag. Both
// serverItemRecordShape() and sharedItemRecordShape() append this list, so a field added here
// becomes required in personal and shared items alike.
QList<ShapeField> sealedItemFields()
{
    return base64Fields({u"ciphertext", u"iv", u"tag", u"encryptedName", u"nameIv", u"nameTag"});
}

// Wraps a share in its one-field record. The caller picks the share's shape, which is how the
// general and the hello answers differ in length rule but not in layout.
Shape serverShareOf(const Shape& share)
{
    return Shape::record({need(u"serverShare", share)});
}

} // namespace

const Shape& base64FieldShape()
{
    static const Shape shape = Shape::base64();
    return shape;
}

const Shape& kdfParamsShape()
{
    static const Shape shape =
        Shape::record({need(u"memoryKib", Shape::integer()), need(u"iterations", Shape::integer()),
                       need(u"parallelism", Shape::integer())});
    return shape;
}

// A matching token has 47 characters: "tm", one kind letter, "_" and 43 more. For example "tmd_"
// passes only with 43 allowed characters after it.
const Shape& sessionTokenShape()
{
    static const Shape shape = Shape::matching(QStringLiteral("tm[dmw]_[A-Za-z0-9_-]{43}"));
    return shape;
}

const Shape& sessionAnswerShape()
{
    static const Shape shape = Shape::record({need(u"token", sessionTokenShape()), need(u"deviceId", Shape::uuid())});
    return shape;
}

const Shape& vaultKeyRecordShape()
{
    static const Shape shape = [] {
        QList<ShapeField> fields = base64Fields({u"wrappedVaultKey", u"wrapIv", u"wrapTag", u"kdfSalt"});
        fields.append(need(u"kdfParams", kdfParamsShape()));
        return Shape::record(fields);
    }();
    return shape;
}

const Shape& serverItemRecordShape()
{
    static const Shape shape = [] {
        // The UUID comes first, then the six sealed fields, then the counters, ten fields in all.
        // append() with a list adds its elements one by one, so the record stays flat.
        QList<ShapeField> fields{need(u"id", Shape::uuid())};
        fields.append(sealedItemFields());
        fields.append({need(u"version", Shape::integer()), need(u"revision", Shape::integer()),
                       need(u"updatedAt", Shape::string())});
        return Shape::record(fields);
    }();
    return shape;
}

const Shape& tombstoneShape()
{
    static const Shape shape =
        Shape::record({need(u"id", Shape::uuid()), need(u"version", Shape::integer()),
                       need(u"revision", Shape::integer()), need(u"deleted", Shape::literal(true))});
    return shape;
}

const Shape& folderRecordShape()
{
    static const Shape shape = [] {
        QList<ShapeField> fields = base64Fields({u"ciphertext", u"iv", u"tag"});
        fields.append(need(u"version", Shape::integer()));
        return Shape::record(fields);
    }();
    return shape;
}

const Shape& sharedItemRecordShape()
{
    static const Shape shape = [] {
        QList<ShapeField> fields{need(u"id", Shape::uuid())};
        fields.append(sealedItemFields());
        fields.append({need(u"keyVersion", Shape::integer()), need(u"version", Shape::integer()),
                       need(u"updatedAt", Shape::string())});
        return Shape::record(fields);
    }();
    return shape;
}

// Built from the inside out: the seal's fields, then the collection's own, then the nested items.
// `keyVersion` is required twice, once in the collection and once in its seal; the shape checks
// each as an integer and does not compare them, so agreement between the two is not something a
// passed check proves.
const Shape& collectionRecordShape()
{
    static const Shape shape = [] {
        QList<ShapeField> seal{need(u"keyVersion", Shape::integer())};
        seal.append(base64Fields({u"ephemeralPublicKey", u"keyIv", u"sealedKey", u"keyTag"}));

        QList<ShapeField> fields{need(u"id", Shape::uuid())};
        fields.append(base64Fields({u"encryptedName", u"nameIv", u"nameTag"}));
        fields.append({need(u"keyVersion", Shape::integer()),
                       optional(QStringLiteral("permission"), Shape::oneOf(permissionWords())),
                       need(u"seal", Shape::record(seal)), need(u"items", Shape::listOf(sharedItemRecordShape()))});
        return Shape::record(fields);
    }();
    return shape;
}

const Shape& preloginAnswerShape()
{
    static const Shape shape =
        Shape::record({need(u"kdfSalt", base64FieldShape()), need(u"kdfParams", kdfParamsShape())});
    return shape;
}

const Shape& anythingAnswerShape()
{
    static const Shape shape = Shape::any();
    return shape;
}

const Shape& sharedAnswerShape()
{
    static const Shape shape = [] {
        const Shape keys =
            Shape::record(base64Fields({u"publicKey", u"encryptedPrivateKey", u"privateKeyIv", u"privateKeyTag"}));
        // `keys` is listed as required but may be null, so code that reads a checked answer has to
        // handle an account without a key pair record.
        return Shape::record({need(u"userId", Shape::string(1, 64)), need(u"keys", Shape::nullOr(keys)),
                              need(u"collections", Shape::listOf(collectionRecordShape()))});
    }();
    return shape;
}

const Shape& autoSaveAnswerShape()
{
    static const Shape shape = Shape::record({need(u"logins", Shape::boolean()), need(u"cards", Shape::boolean())});
    return shape;
}

const Shape& itemsAnswerShape()
{
    static const Shape shape =
        Shape::record({need(u"items", Shape::listOf(serverItemRecordShape())), need(u"revision", Shape::integer())});
    return shape;
}

// Each change is tried against the shapes in list order. One with `id`, `version`, `revision` and
// `deleted: true` fits the tombstone at once; one without `deleted` fails there and is then tried
// as an item, which needs its six Base64 fields and `updatedAt`.
const Shape& syncAnswerShape()
{
    // Tombstone first: a change that fits both must read as a deletion, never as a live item.
    static const Shape shape = Shape::record(
        {need(u"changes", Shape::listOf(Shape::firstOf({tombstoneShape(), serverItemRecordShape()}))),
         need(u"revision", Shape::integer()), need(u"more", Shape::boolean()), need(u"reset", Shape::boolean())});
    return shape;
}

const Shape& putItemAnswerShape()
{
    static const Shape shape = Shape::record({need(u"item", serverItemRecordShape())});
    return shape;
}

const Shape& deleteItemAnswerShape()
{
    static const Shape shape = Shape::record({need(u"deleted", Shape::literal(true)),
                                              need(u"version", Shape::integer()), need(u"revision", Shape::integer())});
    return shape;
}

// Null passes as well as a record, so a checked answer may hold no folder list at all.
const Shape& foldersAnswerShape()
{
    static const Shape shape = Shape::record({need(u"folders", Shape::nullOr(folderRecordShape()))});
    return shape;
}

const Shape& serverShareAnswerShape()
{
    static const Shape shape = serverShareOf(base64FieldShape());
    return shape;
}

const Shape& putSharedItemAnswerShape()
{
    static const Shape shape = Shape::record({need(u"version", Shape::integer())});
    return shape;
}

const Shape& helloServerShareAnswerShape()
{
    // 44 characters is the Base64 of a 32-byte share; the hello provider relies on that size.
    static const Shape shape = serverShareOf(Shape::base64(1000000, 44));
    return shape;
}

} // namespace tamrel::engine
