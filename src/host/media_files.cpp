#include "host/media_files.h"

#include "cartridge/crt_image.h"
#include "media/g64_image.h"
#include "media/media_file.h"
#include "media/t64_image.h"
#include "support/file_utils.h"
#include "tape/tap_image.h"

#include <cstring>
#include <fstream>

bool IsMediaFile(const std::string& path) {
    std::string extension = UpperText(ExtractFileExt(path));
    if (extension == ".PRG" || extension == ".P00" || extension == ".D64" || extension == ".G64" ||
        extension == ".SID" || extension == ".T64" || extension == ".CRT" || extension == ".TAP")
        return true;
    if (IsForeignMediaFile(path)) return true;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return false;
    std::streamoff size = file.tellg();
    if (size == 174848 || size == 175531 || size == 196608 || size == 197376) return true; // D64 sizes
    char head[32] = {};
    file.seekg(0);
    file.read(head, sizeof head);
    if (HasT64Signature(std::string(head, sizeof head)) || HasCrtSignature(std::string(head, sizeof head)) ||
        HasTapSignature(std::string(head, sizeof head)))
        return true;
    return std::memcmp(head, "C64File", 8) == 0 || HasG64Signature(reinterpret_cast<uint8_t*>(head), 8) ||
           std::memcmp(head, "PSID", 4) == 0 || std::memcmp(head, "RSID", 4) == 0;
}
