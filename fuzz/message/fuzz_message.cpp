// Feeds arbitrary bytes to BMessage::Unflatten. Whatever it accepts must
// flatten back to the very bytes it read (the format has no slack), and
// that again must unflatten to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <DataIO.h>
#include <Message.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BMessage message;
    if (message.Unflatten(reinterpret_cast<const char*>(data), (ssize_t)size) != B_OK) {
        if (!message.IsEmpty() || message.what != 0)
            abort(); // a failed Unflatten leaves the message empty
        return 0;
    }
    std::vector<char> flat(message.FlattenedSize());
    if (message.Flatten(flat.data(), flat.size()) != B_OK)
        abort();
    if (flat.size() > size || memcmp(flat.data(), data, flat.size()) != 0)
        abort();

    BMessage again;
    if (again.Unflatten(flat.data(), flat.size()) != B_OK)
        abort();
    std::vector<char> flat2(again.FlattenedSize());
    if (again.Flatten(flat2.data(), flat2.size()) != B_OK || flat2 != flat)
        abort();

    // The stream form reads the same message.
    BMemoryIO stream(data, size);
    BMessage streamed;
    if (streamed.Unflatten(&stream) != B_OK || streamed.FlattenedSize() != (ssize_t)flat.size())
        abort();

    // Walk every field the way a reader would.
    for (int32 i = 0; i < message.CountNames(B_ANY_TYPE); i++) {
        const char* name;
        type_code type;
        int32 count;
        if (message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) != B_OK)
            abort();
        for (int32 j = 0; j < count; j++) {
            const void* value;
            ssize_t bytes;
            if (message.FindData(name, type, j, &value, &bytes) != B_OK)
                abort();
            if (type == B_MESSAGE_TYPE) {
                BMessage nested;
                if (message.FindMessage(name, j, &nested) != B_OK)
                    abort();
            }
        }
    }
    return 0;
}
