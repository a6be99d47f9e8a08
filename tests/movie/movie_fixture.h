// The movie device's resources over the recording fakes: a fake device and
// the fake of what the movie device asks beyond it, installed in the device
// record for the test's length.
#pragma once
#include <gtest/gtest.h>

#include "movie/d3d8_device.h"
#include "support/d3d11_fake.h"
#include "support/d3d11_movie_fake.h"

class MovieResources : public testing::Test {
protected:
    void SetUp() override {
        g_device_state.device = &fake;
        g_device_state.movie = &movie;
    }
    void TearDown() override {
        g_device_state.device = nullptr;
        g_device_state.movie = nullptr;
    }
    int live() const { return fake.live() + movie.live(); }

    vavodo_test::FakeD3dDevice fake;
    vavodo_test::FakeMovieD3d movie{&fake};
};
