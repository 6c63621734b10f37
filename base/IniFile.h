// Settings in a plain text file of keys and values, one entry per line: a
// key, blanks or tabs, and a value to the end of the line, either of them
// may be a double-quoted string; "#" comments, block comments and comment
// commands (#!v2 switches on escapes for the rest of the file) stand between
// entries. Keys are case-sensitive and may repeat. The file is read through
// the token stream, in any of its encodings (sniffed from the byte-order
// mark).
//
// A rewrite replaces the entries of chosen keys in place and copies every
// other entry, comment and blank line as the characters it read. It writes
// the whole new text to the path plus ".tmp", makes it durable, reads it
// back, and only then puts it in the place of the file in one step: the file
// under its name is at every moment the old one or the new one, whole. A
// ".tmp" left over by an interrupted rewrite is overwritten by the next one;
// the file itself is whole by then. A rewrite that cannot keep that promise
// (the file exists but cannot be opened, cannot be read to its end, a key
// or value cannot be written so that it reads back as itself) fails and
// leaves the file as it was.
//
// Every operation on the file holds the process-wide monitor 6 from opening
// to closing, so the threads of one process never read and rewrite key/value
// files at the same time. It does not keep other processes out: two
// processes rewriting one file may each replace the other's result. A thread
// that holds a monitor of a higher order must not call these operations (the
// process ends on the order violation).
#pragma once

#include <cstdint>

#include "Synch.h"
#include "TLabel.h"
#include "TokenStream.h"

namespace TOVbase {

class IniFile : public Synch, public TokenStream {
public:
    // The file operations of a rewrite, in the order it makes them: one
    // open, a write per piece of text, a flush that makes the data durable,
    // the close, and the replace.
    enum class FileOperation : int32_t { open = 1, write, flush, close, replace };
    // Null in the library. A test sets it to stand in for the system: it is
    // asked before each file operation of a rewrite and answers false to make
    // that operation fail as the system's would (or ends the process there).
    using FileOperationProbe = bool (*)(FileOperation operation);
    static FileOperationProbe fileOperationProbe;

    // The path is the directory and the name joined by a backslash (none
    // added when the directory ends with one), or the name alone for an
    // empty directory. Nothing is opened.
    IniFile(TLabelArg fileName, TLabelArg directory);
    ~IniFile() override;

    TLabelArg getPath() const { return TLabelArg(path_); }

    // The next entry of the open input; with a separator label, the blanks
    // between key and value are captured into it. A key without a value,
    // also on a last line without a line end, gives an empty value. False at
    // the end of the data or at text that cannot be read.
    bool readKeyValue(TLabel* key, TLabel* value, TLabel* separator);

    // The value of the first entry with the key; empty when there is none,
    // the key is empty or the file cannot be opened.
    TLabelPtrRet retrieveKey(TLabelArg key);
    // values[i] gets the value for keys[i]; a key asked k times gets its
    // first k entries in file order, one per asking index in index order.
    // Values without an entry are empty. Nothing happens for n of 0 or less.
    void retrieveKeys(const TLabel keys[], TLabel values[], int32_t n);
    // Every entry in file order as two new arrays of n labels, which the
    // caller releases with delete[]; none and 0 without entries. False, with
    // none and 0, when the file cannot be opened or memory runs out.
    bool retrieveAllKeys(TLabel*& keys, TLabel*& values, int32_t& n);
    // The values of every entry with the key in file order, as a new array
    // of n labels (delete[]); none and 0 when there is none.
    TLabel* retrieveAllMatchingKeys(TLabelArg key, int32_t& n);

    // For each key i, the non-empty labels among the nValues[i] at values[i]
    // become its entries, in place of its first entry; its other entries go.
    // A key not in the file is appended; a key whose values are all empty is
    // removed. True when the file now holds the requested entries; false,
    // with the file as it was, otherwise (also for an empty key, a negative
    // count, or a value that cannot be written in the file's text format at
    // that point). True without a change for nKeys of 0.
    bool writeKeyValues(const TLabel keys[], int32_t nKeys, TLabel* values[], const int32_t nValues[]);
    bool writeKey(TLabelArg key, const TLabel values[], int32_t n);
    // One value per key.
    bool writeKeys(const TLabel keys[], const TLabel values[], int32_t n);

    // A console routine on test.ini in the current directory: before each
    // operation it prompts ("Input any to test Retrieve All Keys:" and the
    // like) and reads a line from standard input; it prints the results on
    // standard output and stops early at the end of the input.
    static void selfTest();

private:
    struct Rewrite;
    bool openFile();
    void closeFile();
    int64_t charWidth() const;
    int64_t charPosition() const;
    int64_t inputLength();
    bool writeOut(Rewrite& rewrite);
    bool readsBack(Rewrite& rewrite, TLabelArg temporary);

    TLabel path_;
};

}  // namespace TOVbase
