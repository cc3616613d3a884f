// qvsettings: reads and edits a Quorvel settings file from the shell.
//   qvsettings dump FILE
//   qvsettings set FILE NAME TYPE VALUE...
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <DataIO.h>
#include <Message.h>

namespace {

int Fail(const char* fmt, const char* arg = "")
{
    fprintf(stderr, "qvsettings: ");
    fprintf(stderr, fmt, arg);
    fprintf(stderr, "\n");
    return 2;
}

bool ReadAll(const char* path, std::string* out, int* err)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        return false;
    }
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0)
        out->append(buf, n);
    *err = n < 0 ? errno : 0;
    close(fd);
    return n == 0;
}

const char* TypeName(type_code t)
{
    switch (t) {
    case B_BOOL_TYPE: return "bool";
    case B_INT8_TYPE: return "int8";
    case B_INT16_TYPE: return "int16";
    case B_INT32_TYPE: return "int32";
    case B_INT64_TYPE: return "int64";
    case B_UINT8_TYPE: return "uint8";
    case B_UINT16_TYPE: return "uint16";
    case B_UINT32_TYPE: return "uint32";
    case B_UINT64_TYPE: return "uint64";
    case B_FLOAT_TYPE: return "float";
    case B_DOUBLE_TYPE: return "double";
    case B_STRING_TYPE: return "string";
    case B_POINT_TYPE: return "point";
    case B_RECT_TYPE: return "rect";
    case B_MESSAGE_TYPE: return "message";
    case B_REF_TYPE: return "ref";
    case B_POINTER_TYPE: return "pointer";
    default: return "raw";
    }
}

std::string WhatText(uint32 what)
{
    char c[4] = {(char)(what >> 24), (char)(what >> 16), (char)(what >> 8), (char)what};
    for (char ch : c)
        if (ch < 32 || ch > 126)
            return std::to_string(what);
    return std::string("'") + std::string(c, 4) + "'";
}

void Dump(const BMessage& msg, int depth)
{
    std::string indent(depth * 4, ' ');
    const char* name;
    type_code type;
    int32 count;
    for (int32 i = 0; msg.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
        for (int32 k = 0; k < count; k++) {
            printf("%s%s\t%s\t", indent.c_str(), name, TypeName(type));
            switch (type) {
            case B_BOOL_TYPE: {
                bool v = false;
                msg.FindBool(name, k, &v);
                printf("%s\n", v ? "true" : "false");
                break;
            }
            case B_INT32_TYPE: {
                int32 v = 0;
                msg.FindInt32(name, k, &v);
                printf("%d\n", v);
                break;
            }
            case B_INT64_TYPE: {
                int64 v = 0;
                msg.FindInt64(name, k, &v);
                printf("%lld\n", (long long)v);
                break;
            }
            case B_FLOAT_TYPE: {
                float v = 0;
                msg.FindFloat(name, k, &v);
                printf("%g\n", v);
                break;
            }
            case B_DOUBLE_TYPE: {
                double v = 0;
                msg.FindDouble(name, k, &v);
                printf("%g\n", v);
                break;
            }
            case B_STRING_TYPE: {
                const char* v = "";
                msg.FindString(name, k, &v);
                printf("%s\n", v);
                break;
            }
            case B_POINT_TYPE: {
                BPoint p;
                msg.FindPoint(name, k, &p);
                printf("%g %g\n", p.x, p.y);
                break;
            }
            case B_RECT_TYPE: {
                BRect r;
                msg.FindRect(name, k, &r);
                printf("%g %g %g %g\n", r.left, r.top, r.right, r.bottom);
                break;
            }
            case B_MESSAGE_TYPE: {
                BMessage inner;
                msg.FindMessage(name, k, &inner);
                printf("%s\n", WhatText(inner.what).c_str());
                Dump(inner, depth + 1);
                break;
            }
            default: {
                const void* data;
                ssize_t size = 0;
                msg.FindData(name, type, k, &data, &size);
                printf("%zd bytes\n", size);
                break;
            }
            }
        }
    }
}

int DoDump(const char* path)
{
    std::string bytes;
    int err;
    if (!ReadAll(path, &bytes, &err))
        return Fail("cannot read %s", (std::string(path) + ": " + strerror(err)).c_str());
    BMessage msg;
    status_t st = msg.Unflatten(bytes.data(), bytes.size());
    if (st != B_OK)
        return Fail("%s is not a settings file", path);
    printf("what\t%s\n", WhatText(msg.what).c_str());
    Dump(msg, 0);
    return 0;
}

bool ParseFloat(const char* s, float* v)
{
    char* end;
    errno = 0;
    *v = strtof(s, &end);
    return *s && !*end && errno == 0;
}

bool ParseInt(const char* s, long long* v, long long lo, long long hi)
{
    char* end;
    errno = 0;
    *v = strtoll(s, &end, 10);
    return *s && !*end && errno == 0 && *v >= lo && *v <= hi;
}

int DoSet(const char* path, const char* name, const char* type, int nvals, char** vals)
{
    BMessage msg('vesk');
    std::string bytes;
    int err;
    if (ReadAll(path, &bytes, &err)) {
        if (msg.Unflatten(bytes.data(), bytes.size()) != B_OK)
            return Fail("%s is not a settings file", path);
    } else if (err != ENOENT) {
        return Fail("cannot read %s", (std::string(path) + ": " + strerror(err)).c_str());
    }
    msg.RemoveName(name);
    auto need = [&](int n) { return nvals == n; };
    status_t st = B_BAD_VALUE;
    if (!strcmp(type, "bool") && need(1)) {
        if (!strcmp(vals[0], "true") || !strcmp(vals[0], "false"))
            st = msg.AddBool(name, !strcmp(vals[0], "true"));
    } else if (!strcmp(type, "int32") && need(1)) {
        long long v;
        if (ParseInt(vals[0], &v, INT32_MIN, INT32_MAX))
            st = msg.AddInt32(name, (int32)v);
    } else if (!strcmp(type, "int64") && need(1)) {
        long long v;
        if (ParseInt(vals[0], &v, INT64_MIN, INT64_MAX))
            st = msg.AddInt64(name, v);
    } else if (!strcmp(type, "float") && need(1)) {
        float v;
        if (ParseFloat(vals[0], &v))
            st = msg.AddFloat(name, v);
    } else if (!strcmp(type, "string") && need(1)) {
        st = msg.AddString(name, vals[0]);
    } else if (!strcmp(type, "point") && need(2)) {
        float x, y;
        if (ParseFloat(vals[0], &x) && ParseFloat(vals[1], &y))
            st = msg.AddPoint(name, BPoint(x, y));
    } else if (!strcmp(type, "rect") && need(4)) {
        float v[4];
        bool ok = true;
        for (int i = 0; i < 4; i++)
            ok = ok && ParseFloat(vals[i], &v[i]);
        if (ok)
            st = msg.AddRect(name, BRect(v[0], v[1], v[2], v[3]));
    } else {
        return Fail("bad type or value count for %s (types: bool int32 int64 float string "
                    "point rect)",
                    type);
    }
    if (st != B_OK)
        return Fail("bad value for type %s", type);

    BMallocIO out;
    if (msg.Flatten(&out) != B_OK)
        return Fail("cannot flatten the settings");
    // Replace the file atomically, as the program does.
    std::string tmp = std::string(path) + ".qvsettings-tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return Fail("cannot write %s", (tmp + ": " + strerror(errno)).c_str());
    const char* p = (const char*)out.Buffer();
    size_t left = out.BufferLength();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n <= 0) {
            close(fd);
            unlink(tmp.c_str());
            return Fail("cannot write %s", tmp.c_str());
        }
        p += n;
        left -= n;
    }
    if (fsync(fd) != 0 || close(fd) != 0 || rename(tmp.c_str(), path) != 0) {
        unlink(tmp.c_str());
        return Fail("cannot replace %s", path);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && !strcmp(argv[1], "dump"))
        return DoDump(argv[2]);
    if (argc >= 6 && !strcmp(argv[1], "set"))
        return DoSet(argv[2], argv[3], argv[4], argc - 5, argv + 5);
    return Fail("usage: qvsettings dump FILE | qvsettings set FILE NAME TYPE VALUE...");
}
