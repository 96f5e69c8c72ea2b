#pragma once
// A file layer for tests over the engine's default one that makes one kind of
// call fail with a chosen result code, so that a full disk or a failing drive
// comes about on demand. While an instance lives it is the engine's default
// layer for every connection opened; it closes the program's connection when
// it goes, so nothing keeps using it. One at a time.

class FailingVfs
{
public:
    enum Call
    {
        Open,   // xOpen of any file
        Read,   // xRead of any file
        Write,  // xWrite of any file
        ShmMap, // mapping the -shm index of a file in WAL mode
    };
    FailingVfs(Call call, int code);
    ~FailingVfs();
    FailingVfs(const FailingVfs&) = delete;
    FailingVfs& operator=(const FailingVfs&) = delete;
};
