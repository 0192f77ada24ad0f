#pragma once
// The restore chain the tests run over an image file: the image opened through the native
// file system with the program's compression and encryption, then image read → decode →
// target write of the chosen objects onto the devices their names give.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/RestorePipeline.h"
#include "gui/src/image/format/ImageFileAccess.h"
#include "gui/src/storage/windows_system/CNativeFileSystem.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace image_test {

class ImageToRestore
{
public:
    ImageToRestore()
    {
        devices_.Register<windows_system::CNativeFileSystem>(2, native::UNICODE_STRING {});
        compressions_.Register<compression::CLZNT1Standard>(1, native::UNICODE_STRING {});
        encryptions_.Register<encryption::CAESCFB256>(encryption::EncryptionAES256, native::UNICODE_STRING {});
    }
    ~ImageToRestore() { device_.Close(); }
    ImageToRestore(const ImageToRestore&) = delete;
    ImageToRestore& operator=(const ImageToRestore&) = delete;

    // opens the image (with its parents) as one of kind; the password is its first part's
    image::NTSTATUS Open(const std::filesystem::path& path, uint16_t kind, const std::u16string& password)
    {
        using namespace image;
        kind_ = kind;
        const std::string text = path.string();
        const std::u16string name(text.begin(), text.end());
        if (NTSTATUS s = device_.Open(name.c_str(), kImageReadAccess, kImageReadShare, kImageReadOptions))
            return s;
        const std::string file = path.filename().string();
        const PasswordMap passwords { { std::u16string(file.begin(), file.end()), password } };
        reader_ = std::make_unique<CSectorImageReader>(kind);
        return reader_->Initialize(
            &device_, &devices_, &compressions_, ReaderSetUp | ReaderFollowParents, true, &encryptions_, passwords);
    }

    image::CSectorImageReader& Reader() { return *reader_; }

    // Restores the objects onto the devices their names were set to; fill zeroes what the
    // image does not hold. The target writer's own result in code.
    image::NTSTATUS Restore(const std::vector<uint32_t>& objects, bool fill, int32_t* code = nullptr)
    {
        using namespace image;
        basement::CErrorInformation::GetInstance().Reset();
        std::vector<ImageReadEntry> list { { reader_.get(), objects } };
        RestorePipeline chain(&list, kind_, fill);
        const NTSTATUS s = chain.pipeline.Run();
        if (code)
            *code = chain.pipeline.Thread(chain.writing)->code;
        return s;
    }

private:
    windows_system::CDeviceFactory devices_;
    compression::CompressionFactory compressions_;
    encryption::EncryptionFactory encryptions_;
    windows_system::CNativeFileSystem device_;
    std::unique_ptr<image::CSectorImageReader> reader_;
    uint16_t kind_ = 0;
};

} // namespace image_test
